// Benchmarks of the program's own code, with no board beneath it:
//  - rendering the drawing demo's scene (clear and all fourteen steps), against
//    the floor of the same pixel writes done as bare bit clears into the planes;
//  - EPD_Display and EPD_Dis_Part_myself through the driver into a link that only
//    counts, as host time per panel byte, beside the time the same bytes take on
//    the 8 Mbit/s SPI bus.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "2in13_epd.h"
#include "drawing_scene.h"
#include "epd_gui.h"
#include "epd_program_profile.h"
#include "recording_link.h"

// --- Pixel writes, counted at link time ------------------------------------

namespace {
struct PixelWrite {
    std::uint16_t x, y, colour;
};
bool g_recording = false;
std::vector<PixelWrite> g_writes;
}  // namespace

extern "C" void __real__Z12Gui_SetPixelttt(std::uint16_t x, std::uint16_t y, std::uint16_t colour);
extern "C" void __wrap__Z12Gui_SetPixelttt(std::uint16_t x, std::uint16_t y, std::uint16_t colour) {
    if (g_recording) g_writes.push_back({x, y, colour});
    __real__Z12Gui_SetPixelttt(x, y, colour);
}

namespace {

// The demo's canvas of the profile linked in.
constexpr const epd_profile::ProgramProfile& kProfile = epd_profile::kThisProgram;
static_assert((kProfile.demo_rotation == 90 && kProfile.mirror_default == 0) ||
                  (kProfile.demo_rotation == 270 && kProfile.mirror_default == 1),
              "the floor maps the two demo canvases only");
// Rotation 270 with the horizontal mirror puts logical x in plane row 249 - x.
constexpr bool kRowsReversed = kProfile.demo_rotation == 270;

void render_scene() {
    Image_Init(BWimage, 122, 250, kProfile.demo_rotation, 255);
    Image_Init(RWimage, 122, 250, kProfile.demo_rotation, 255);
    Gui_Clear(255);
    Draw_Test_Scene();
}

// The scene's pixel writes as plane byte and mask on the demo's canvas, for
// the floor: the same writes with no mapping, clipping or layering.
struct BitWrite {
    std::uint8_t* plane;
    std::uint16_t index;
    std::uint8_t mask;
};

std::vector<BitWrite> scene_bit_writes() {
    g_writes.clear();
    g_recording = true;
    render_scene();
    g_recording = false;
    std::vector<BitWrite> bits;
    for (const PixelWrite& w : g_writes) {
        if (w.x >= 250 || w.y >= 122) continue;  // clipped: no write
        const int mx = 121 - w.y, my = kRowsReversed ? 249 - w.x : w.x;
        bits.push_back({w.colour == 255 ? RWimage : BWimage, static_cast<std::uint16_t>(16 * my + mx / 8),
                        static_cast<std::uint8_t>(0x80 >> (mx % 8))});
    }
    return bits;
}

void BM_DrawScene(benchmark::State& state) {
    for (auto _ : state) {
        render_scene();
        benchmark::DoNotOptimize(BWimage);
        benchmark::DoNotOptimize(RWimage);
    }
    state.counters["pixel_writes"] = static_cast<double>(scene_bit_writes().size());
}
BENCHMARK(BM_DrawScene);

void BM_SceneFloor_BareBitClears(benchmark::State& state) {
    const std::vector<BitWrite> bits = scene_bit_writes();
    for (auto _ : state) {
        for (const BitWrite& b : bits) b.plane[b.index] &= static_cast<std::uint8_t>(~b.mask);
        benchmark::DoNotOptimize(BWimage);
        benchmark::DoNotOptimize(RWimage);
        benchmark::ClobberMemory();
    }
    state.counters["pixel_writes"] = static_cast<double>(bits.size());
}
BENCHMARK(BM_SceneFloor_BareBitClears);

// --- Driver streams into the recording link, counting only -----------------

constexpr double kWireSecondsPerByte = 8.0 / 8'000'000.0;  // 8 bits at 8 Mbit/s

template <typename Send>
void run_stream(benchmark::State& state, Send send) {
    recording_link::reset();
    for (auto _ : state) {
        send();
        benchmark::DoNotOptimize(recording_link::counts().checksum);
    }
    const auto total = recording_link::counts().bytes();
    const double bytes = static_cast<double>(total) / static_cast<double>(state.iterations());
    // bytes_per_second is the host's rate; one over it is the host time per panel byte.
    state.SetBytesProcessed(static_cast<std::int64_t>(total));
    state.counters["panel_bytes"] = bytes;
    state.counters["wire_us"] = bytes * kWireSecondsPerByte * 1e6;
}

void BM_EPD_Display(benchmark::State& state) {
    render_scene();
    run_stream(state, [] { EPD_Display(BWimage, RWimage); });
}
BENCHMARK(BM_EPD_Display);

void BM_EPD_Dis_Part_myself(benchmark::State& state) {
    static std::uint8_t digit[256], colon[256];
    for (int i = 0; i < 256; ++i) digit[i] = static_cast<std::uint8_t>(i), colon[i] = 0xFF;
    run_stream(state, [] {
        EPD_Dis_Part_myself(40, 188, digit, 40, 156, digit, 40, 114, colon, 40, 74, digit, 40, 42, digit, 32, 64);
    });
}
BENCHMARK(BM_EPD_Dis_Part_myself);

}  // namespace

BENCHMARK_MAIN();
