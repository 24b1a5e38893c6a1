// The driver and the drawing library allocate nothing: every C++ allocation
// (replaced operator new) and every malloc, calloc or realloc made from the
// statically linked code (the linker's --wrap) is counted while they run.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <new>

#include "2in13_epd.h"
#include "drawing_scene.h"
#include "epd_gui.h"
#include "recording_link.h"

namespace {
// Volatile: the compiler cannot see that malloc is __wrap_malloc, and would
// otherwise drop the stores around the work as unobserved.
volatile bool g_counting = false;
volatile std::size_t g_allocations = 0;

void note_allocation() {
    if (g_counting) g_allocations = g_allocations + 1;
}
}  // namespace

extern "C" {
void* __real_malloc(std::size_t size);
void* __real_calloc(std::size_t count, std::size_t size);
void* __real_realloc(void* pointer, std::size_t size);
void __real_free(void* pointer);

void* __wrap_malloc(std::size_t size) {
    note_allocation();
    return __real_malloc(size);
}
void* __wrap_calloc(std::size_t count, std::size_t size) {
    note_allocation();
    return __real_calloc(count, size);
}
void* __wrap_realloc(void* pointer, std::size_t size) {
    note_allocation();
    return __real_realloc(pointer, size);
}
void __wrap_free(void* pointer) { __real_free(pointer); }
}

void* operator new(std::size_t size) {
    note_allocation();
    if (void* p = __real_malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

// Counts the allocations made while `work` runs.
template <typename Work>
std::size_t allocations_during(Work work) {
    g_allocations = 0;
    g_counting = true;
    work();
    g_counting = false;
    return g_allocations;
}

TEST(NoHeap, TheCounterSeesAllocations) {
    // The counter itself must work, or the tests below prove nothing.
    // The volatile pointers keep the compiler from eliding the pairs.
    EXPECT_EQ(allocations_during([] {
                  int* volatile p = new int(7);
                  delete p;
              }),
              1u);
    EXPECT_EQ(allocations_during([] {
                  void* volatile p = std::malloc(16);
                  std::free(p);
              }),
              1u);
}

TEST(NoHeap, DriverStreamsAllocateNothing) {
    static std::uint8_t first[4000], second[4000], window[256];
    for (int i = 0; i < 4000; ++i)
        first[i] = static_cast<std::uint8_t>(i * 7), second[i] = static_cast<std::uint8_t>(i);
    recording_link::reset();
    const std::size_t allocations = allocations_during([] {
        EPD_HW_Init();
        EPD_WhiteScreen_White();
        EPD_HW_Init_Fast();
        EPD_WhiteScreen_ALL_Fast(first, second);
        EPD_HW_Init_GUI();
        EPD_Display(first, second);
        EPD_HW_Init();
        EPD_WhiteScreen_ALL(first, second);
        EPD_SetRAMValue_BaseMap(first, second);
        EPD_Dis_Part(40, 188, window, 32, 64);
        EPD_Dis_Part_myself(40, 188, window, 40, 156, window, 40, 114, window, 40, 74, window, 40, 42, window, 32, 64);
        EPD_WhiteScreen_White_Fast();
        EPD_DeepSleep();
    });
    EXPECT_EQ(allocations, 0u);
    EXPECT_GT(recording_link::counts().data, 8u * 4000u);  // the streams really ran
}

TEST(NoHeap, DrawingSceneAllocatesNothing) {
    const std::size_t allocations = allocations_during([] {
        Image_Init(BWimage, 122, 250, 90, 255);
        Image_Init(RWimage, 122, 250, 90, 255);
        Gui_Clear(255);
        Draw_Test_Scene();
        Gui_Draw_Num(10, 100, -2147483647 - 1, &Font8, 0, 255);
        const ClockTime time{{0, 0, 0, 0}, 9, 5, 0};
        Gui_draw_time(100, 100, &time, &Font12, 0, 255);
        Gui_DrawBitMap(BWimage);
    });
    EXPECT_EQ(allocations, 0u);
    int ink = 0;
    for (std::uint8_t byte : BWimage) ink += byte != 0xFF;
    EXPECT_GT(ink, 0);  // the scene really drew
}

}  // namespace
