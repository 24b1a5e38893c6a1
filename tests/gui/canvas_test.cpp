// The canvas and pixel model: descriptor set-up, the pixel write's mapping,
// clipping and colour rules, the whole-plane operations, and memory safety
// for geometries the planes cannot hold.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "death_test_style.h"
#include "epd_gui.h"
#include "epd_program_profile.h"
#include "plane_pixels.h"

namespace {

using gui_test::block;
using gui_test::fresh_canvas;
using gui_test::ink;
using gui_test::Pixels;
using gui_test::Px;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

void fill_planes(std::uint8_t bw, std::uint8_t rw) {
    std::fill(std::begin(BWimage), std::end(BWimage), bw);
    std::fill(std::begin(RWimage), std::end(RWimage), rw);
}

bool all_bytes(const std::uint8_t* plane, std::uint8_t value) {
    return std::all_of(plane, plane + kPlaneBytes, [value](std::uint8_t b) { return b == value; });
}

// Indices of the plane bytes that are not `value`.
std::vector<int> bytes_other_than(const std::uint8_t* plane, std::uint8_t value) {
    std::vector<int> out;
    for (int i = 0; i < int{kPlaneBytes}; ++i)
        if (plane[i] != value) out.push_back(i);
    return out;
}

bool same_descriptor(const ImageCanvas& a, const ImageCanvas& b) {
    return a.buffer == b.buffer && a.view_width == b.view_width && a.view_height == b.view_height &&
           a.mem_width == b.mem_width && a.mem_height == b.mem_height && a.colour == b.colour &&
           a.rotation == b.rotation && a.mirror_mode == b.mirror_mode && a.row_bytes == b.row_bytes &&
           a.row_count == b.row_count;
}

// `size` readable and writable bytes that end right before an inaccessible
// page, so that any access past their end faults.
class GuardedBytes {
  public:
    explicit GuardedBytes(std::size_t size) : page_(static_cast<std::size_t>(sysconf(_SC_PAGESIZE))) {
        const std::size_t data_pages = (size + page_ - 1) / page_;
        length_ = (data_pages + 1) * page_;
        void* p = mmap(nullptr, length_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) std::abort();
        base_ = static_cast<std::uint8_t*>(p);
        if (mprotect(base_ + data_pages * page_, page_, PROT_NONE) != 0) std::abort();
        data_ = base_ + data_pages * page_ - size;
    }
    ~GuardedBytes() { munmap(base_, length_); }
    GuardedBytes(const GuardedBytes&) = delete;
    GuardedBytes& operator=(const GuardedBytes&) = delete;
    std::uint8_t* data() { return data_; }

  private:
    std::size_t page_;
    std::size_t length_ = 0;
    std::uint8_t* base_ = nullptr;
    std::uint8_t* data_ = nullptr;
};

TEST(ImageInit, SetsEveryFieldFromItsArguments) {
    struct Case {
        std::uint16_t width, height, rotation;
        std::uint16_t view_width, view_height, row_bytes;
    };
    const Case cases[] = {
        {122, 250, 0, 122, 250, 16},
        {122, 250, 90, 250, 122, 16},
        {122, 250, 180, 122, 250, 16},
        {122, 250, 270, 250, 122, 16},
        // A value that is no rotation is stored and swaps the view like 90 and 270.
        {122, 250, 45, 250, 122, 16},
        {122, 250, 360, 250, 122, 16},
        {122, 250, 450, 250, 122, 16},
        {128, 10, 0, 128, 10, 16},
        {8, 3, 0, 8, 3, 1},
        {1, 1, 0, 1, 1, 1},
        {9, 2, 0, 9, 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.width << " x " << c.height << " rotation " << c.rotation);
        Image = ImageCanvas{};
        Gui_SetMirror(3);
        Image_Init(RWimage, c.width, c.height, c.rotation, 0x1234);
        EXPECT_EQ(Image.buffer, RWimage);
        EXPECT_EQ(Image.view_width, c.view_width);
        EXPECT_EQ(Image.view_height, c.view_height);
        EXPECT_EQ(Image.mem_width, c.width);
        EXPECT_EQ(Image.mem_height, c.height);
        EXPECT_EQ(Image.colour, 0x1234);
        EXPECT_EQ(Image.rotation, c.rotation);
        EXPECT_EQ(Image.row_bytes, c.row_bytes);
        EXPECT_EQ(Image.row_count, c.height);
    }
}

// Each program's Image_Init sets its own mirror mode: the one its profile
// names, in a library built once for both programs.
TEST(ImageInit, SetsThisProgramsMirrorDefault) {
    Image_Init(BWimage, 122, 250, 90, 255);
    Gui_SetMirror(2);
    Image_Init(BWimage, 122, 250, 90, 255);
    EXPECT_EQ(Image.mirror_mode, epd_profile::kThisProgram.mirror_default);
}

// With the mirror default, the demo's rotation puts a logical point in plane
// row x (lgpio: rotation 90, no mirror) or 249 - x (wiringPi: rotation 270,
// horizontal mirror), always in the same byte column and bit. A profile with
// any other pairing has no row here and fails.
TEST(ImageInit, MirrorDefaultAndDemoRotationPlaceLogicalPoints) {
    const struct {
        std::uint16_t rotation;
        std::uint16_t mirror;
        int near_row;
        int far_row;
    } cases[] = {{90, 0, 10, 249}, {270, 1, 239, 0}};
    const epd_profile::ProgramProfile& profile = epd_profile::kThisProgram;
    int near_row = -1;
    int far_row = -1;
    for (const auto& row : cases) {
        if (row.rotation == profile.demo_rotation && row.mirror == profile.mirror_default) {
            near_row = row.near_row;
            far_row = row.far_row;
        }
    }
    ASSERT_NE(near_row, -1) << "rotation " << profile.demo_rotation << " mirror " << profile.mirror_default;
    Image_Init(BWimage, 122, 250, profile.demo_rotation, 255);
    Gui_Clear(255);
    Gui_SetPixel(10, 3, 0);
    Gui_SetPixel(249, 121, 0);
    EXPECT_THAT(ink(BWimage), ::testing::UnorderedElementsAre(Px{118, near_row}, Px{0, far_row}));
}

// Bytes and masks reached on the panel canvas, one pixel per case.
TEST(SetPixel, ReachesTheByteAndMaskOfEachRotationAndMirror) {
    struct Case {
        std::uint16_t rotation;
        std::uint8_t mirror;
        std::uint16_t x, y;
        int index;
        std::uint8_t mask;
    };
    const Case cases[] = {
        {0, 0, 0, 0, 0, 0x80},
        {0, 0, 121, 249, 3999, 0x40},
        {90, 0, 0, 0, 15, 0x40},
        {90, 0, 249, 121, 3984, 0x80},
        {180, 0, 0, 0, 3999, 0x40},
        {270, 0, 0, 0, 3984, 0x80},
        {270, 0, 249, 0, 0, 0x80},
        {270, 1, 0, 0, 3999, 0x40},
        {0, 3, 0, 0, 3999, 0x40},
        {0, 1, 0, 0, 15, 0x40},
        {0, 2, 0, 0, 3984, 0x80},
        {90, 2, 0, 0, 3999, 0x40},
        {180, 3, 10, 20, 20 * 16 + 1, 0x20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "rotation " << c.rotation << " mirror " << int{c.mirror} << " at (" << c.x
                                          << ", " << c.y << ")");
        fresh_canvas(c.rotation, c.mirror);
        Gui_SetPixel(c.x, c.y, 0);
        EXPECT_THAT(bytes_other_than(BWimage, 0xFF), ElementsAre(c.index));
        EXPECT_EQ(BWimage[c.index], static_cast<std::uint8_t>(~c.mask));
        EXPECT_TRUE(all_bytes(RWimage, 0xFF));
    }
}

// The colour rules on one byte where the two planes hold different bits; the
// pixel (2, 0) is byte 0, mask 0x20.
TEST(SetPixel, ColourRulesChangeOnlyTheirPlaneAndBit) {
    struct Case {
        std::uint16_t colour;
        std::uint8_t bw_before, rw_before, bw_after, rw_after;
    };
    const Case cases[] = {
        {0, 0xA5, 0x5A, 0x85, 0x5A},   {0, 0xFF, 0xFF, 0xDF, 0xFF},     {255, 0xA5, 0x7A, 0xA5, 0x5A},
        {255, 0x00, 0x20, 0x00, 0x00}, {1, 0x85, 0x5A, 0xA5, 0x7A},     {256, 0x00, 0xC0, 0x20, 0xE0},
        {254, 0x5A, 0x85, 0x7A, 0xA5}, {65535, 0xDF, 0xDF, 0xFF, 0xFF}, {0x00FF + 0x0100, 0x00, 0x00, 0x20, 0x20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "colour " << c.colour);
        fresh_canvas();
        BWimage[0] = c.bw_before;
        RWimage[0] = c.rw_before;
        Gui_SetPixel(2, 0, c.colour);
        EXPECT_EQ(BWimage[0], c.bw_after);
        EXPECT_EQ(RWimage[0], c.rw_after);
        BWimage[0] = RWimage[0] = 0xFF;
        EXPECT_TRUE(all_bytes(BWimage, 0xFF));
        EXPECT_TRUE(all_bytes(RWimage, 0xFF));
    }
}

TEST(SetPixel, ClipsAtTheViewBeforeMapping) {
    struct Case {
        std::uint16_t rotation;
        std::uint16_t x, y;
        bool written;
    };
    const Case cases[] = {
        {0, 121, 249, true},  {0, 122, 0, false},   {0, 0, 250, false},     {0, 65535, 0, false},
        {90, 249, 121, true}, {90, 250, 0, false},  {90, 0, 122, false},    {90, 121, 200, false},
        {270, 0, 122, false}, {180, 122, 0, false}, {180, 0, 65535, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "rotation " << c.rotation << " at (" << c.x << ", " << c.y << ")");
        fresh_canvas(c.rotation);
        Gui_SetPixel(c.x, c.y, 0);
        EXPECT_EQ(ink(BWimage).size(), c.written ? 1u : 0u);
    }
}

// Gui_SetRotate keeps the view of Image_Init, so the view and the plane can
// disagree: a point inside the plane but outside the view is dropped, and so
// is one inside the view that maps outside the plane (wrapped or not).
TEST(SetPixel, ClipsAtTheViewAndAgainAfterMapping) {
    struct Case {
        std::uint16_t width, height, init_rotation, rotation;
        std::uint16_t x, y;
        Pixels expected;  // physical
    };
    const Case cases[] = {
        // 122 x 250 view drawn at 90: y = 122 and beyond wrap past the width.
        {122, 250, 0, 90, 7, 0, {{121, 7}}},
        {122, 250, 0, 90, 7, 121, {{0, 7}}},
        {122, 250, 0, 90, 7, 122, {}},
        {122, 250, 0, 90, 7, 249, {}},
        // x = 122 would map to row 122, well inside the plane, but is outside the view.
        {122, 250, 0, 90, 122, 0, {}},
        // 250 x 122 view drawn at 0: y = 122 would be row 122, outside the view.
        {122, 250, 90, 0, 5, 121, {{5, 121}}},
        {122, 250, 90, 0, 5, 122, {}},
        // Small planes where the mapped point leaves the plane without wrapping.
        {16, 8, 0, 90, 12, 0, {}},  // row 12 of 8
        {16, 8, 0, 90, 7, 0, {{15, 7}}},
        {8, 16, 0, 270, 0, 12, {}},  // column 12 of 8
        {8, 16, 0, 270, 0, 7, {{7, 15}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.width << " x " << c.height << " set up at " << c.init_rotation
                                          << ", drawn at " << c.rotation << ", point (" << c.x << ", " << c.y << ")");
        Image_Init(BWimage, c.width, c.height, c.init_rotation, 255);
        Gui_SetMirror(0);
        Gui_SetRotate(c.rotation);
        fill_planes(0xFF, 0xFF);
        Gui_SetPixel(c.x, c.y, 0);
        // Read back through the plane's own row length.
        Pixels got;
        for (int my = 0; my < int{kPlaneBytes} / Image.row_bytes; ++my)
            for (int mx = 0; mx < c.width; ++mx)
                if ((BWimage[my * Image.row_bytes + mx / 8] & (0x80 >> (mx % 8))) == 0) got.push_back({mx, my});
        EXPECT_EQ(got, c.expected);
        EXPECT_EQ(bytes_other_than(BWimage, 0xFF).size(), c.expected.size());
    }
}

TEST(SetPixel, InvalidRotationOrMirrorInTheDescriptorBlocksEveryWrite) {
    fresh_canvas();
    Image.rotation = 45;
    Gui_SetPixel(0, 0, 0);
    Gui_SetPixel(10, 10, 1);
    Image.rotation = 0;
    Image.mirror_mode = 4;
    Gui_SetPixel(0, 0, 0);
    EXPECT_TRUE(all_bytes(BWimage, 0xFF));
    EXPECT_TRUE(all_bytes(RWimage, 0xFF));

    // A rotation that Image_Init stored unchecked stays in force until a valid one is set.
    Image_Init(BWimage, 122, 250, 45, 255);
    Gui_SetMirror(0);
    Gui_SetPixel(0, 0, 0);
    EXPECT_THAT(ink(BWimage), IsEmpty());
    Gui_SetRotate(0);
    Gui_SetPixel(0, 0, 0);
    EXPECT_THAT(ink(BWimage), ElementsAre(Px{0, 0}));
}

TEST(Descriptor, SetRotateAndSetMirrorRefuseValuesOutsideTheirRange) {
    Image_Init(BWimage, 122, 250, 0, 255);
    Gui_SetMirror(0);
    const ImageCanvas before = Image;
    for (std::uint16_t rotation : {1, 45, 89, 271, 360, 65535}) Gui_SetRotate(rotation);
    for (std::uint8_t mirror : {4, 5, 255}) Gui_SetMirror(mirror);
    EXPECT_TRUE(same_descriptor(Image, before));

    for (std::uint16_t rotation : {90, 180, 270, 0}) {
        Gui_SetRotate(rotation);
        EXPECT_EQ(Image.rotation, rotation);
    }
    for (std::uint8_t mirror : {1, 2, 3, 0}) {
        Gui_SetMirror(mirror);
        EXPECT_EQ(Image.mirror_mode, mirror);
    }
    // Each call changes its one field only; the view is never recomputed.
    Gui_SetRotate(90);
    Gui_SetMirror(2);
    ImageCanvas expected = before;
    expected.rotation = 90;
    expected.mirror_mode = 2;
    EXPECT_TRUE(same_descriptor(Image, expected));

    Gui_SelectImage(RWimage);
    expected.buffer = RWimage;
    EXPECT_TRUE(same_descriptor(Image, expected));
}

TEST(Clear, WritesTheLowByteOfItsArgumentIntoBothPlanes) {
    for (std::uint16_t colour : {0x1FF, 0x00, 0x1234, 0xA5}) {
        SCOPED_TRACE(::testing::Message() << "colour " << colour);
        Image_Init(BWimage, 122, 250, 90, 255);
        fill_planes(0x5A, 0xC3);
        Gui_Clear(colour);
        EXPECT_TRUE(all_bytes(BWimage, static_cast<std::uint8_t>(colour)));
        EXPECT_TRUE(all_bytes(RWimage, static_cast<std::uint8_t>(colour)));
    }
}

TEST(Clear, CoversOnlyTheDescriptorsRows) {
    Image_Init(BWimage, 16, 3, 0, 255);  // 3 rows of 2 bytes
    fill_planes(0x11, 0x22);
    Gui_Clear(0);
    EXPECT_THAT(bytes_other_than(BWimage, 0x11), ElementsAre(0, 1, 2, 3, 4, 5));
    EXPECT_THAT(bytes_other_than(RWimage, 0x22), ElementsAre(0, 1, 2, 3, 4, 5));
    EXPECT_TRUE(std::all_of(BWimage, BWimage + 6, [](std::uint8_t b) { return b == 0; }));
    EXPECT_TRUE(std::all_of(RWimage, RWimage + 6, [](std::uint8_t b) { return b == 0; }));
}

TEST(ClearWindows, WritesTheHalfOpenWindowThroughThePixelRules) {
    struct Case {
        std::uint16_t rotation;
        std::uint16_t x_start, y_start, x_end, y_end;
        Pixels expected;  // physical
    };
    const Case cases[] = {
        {0, 10, 10, 10, 20, {}},
        {0, 10, 10, 20, 10, {}},
        {0, 12, 10, 11, 20, {}},
        {0, 0, 0, 2, 1, {{0, 0}, {1, 0}}},
        {0, 120, 248, 125, 255, block(120, 248, 121, 249)},
        {0, 3, 4, 6, 7, block(3, 4, 5, 6)},
        // 250 x 122 view: logical (x, y) is physical (121 - y, x).
        {90, 0, 0, 3, 2, block(120, 0, 121, 2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "rotation " << c.rotation << " window (" << c.x_start << ", " << c.y_start
                                          << ") to (" << c.x_end << ", " << c.y_end << ")");
        fresh_canvas(c.rotation);
        Gui_ClearWindows(c.x_start, c.y_start, c.x_end, c.y_end, 0);
        EXPECT_EQ(ink(BWimage), c.expected);
        EXPECT_TRUE(all_bytes(RWimage, 0xFF));
    }

    // Other colours follow the pixel rules: red ink, then white over it.
    fresh_canvas();
    Gui_ClearWindows(0, 0, 4, 2, 255);
    Gui_ClearWindows(1, 0, 3, 1, 7);
    EXPECT_EQ(ink(RWimage), (Pixels{{0, 0}, {3, 0}, {0, 1}, {1, 1}, {2, 1}, {3, 1}}));
    EXPECT_THAT(ink(BWimage), IsEmpty());
}

TEST(DrawBitMap, CopiesIntoTheSelectedPlaneOnly) {
    std::array<std::uint8_t, kPlaneBytes> image{};
    for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(i * 7 + 3);

    Image_Init(BWimage, 122, 250, 90, 255);
    fill_planes(0x11, 0x22);
    Gui_DrawBitMap(image.data());
    EXPECT_EQ(std::memcmp(BWimage, image.data(), kPlaneBytes), 0);  // padding bytes included
    EXPECT_TRUE(all_bytes(RWimage, 0x22));

    Gui_SelectImage(RWimage);
    Gui_DrawBitMap(image.data());
    EXPECT_EQ(std::memcmp(RWimage, image.data(), kPlaneBytes), 0);

    // No plane selected: nothing is written.
    fill_planes(0x11, 0x22);
    Gui_SelectImage(nullptr);
    Gui_DrawBitMap(image.data());
    EXPECT_TRUE(all_bytes(BWimage, 0x11));
    EXPECT_TRUE(all_bytes(RWimage, 0x22));
}

TEST(DrawBitMap, CopiesOnlyTheDescriptorsBytes) {
    GuardedBytes image(6);
    std::memset(image.data(), 0x00, 6);
    Image_Init(BWimage, 9, 3, 0, 255);  // 3 rows of 2 bytes
    fill_planes(0xFF, 0xFF);
    Gui_DrawBitMap(image.data());
    EXPECT_THAT(bytes_other_than(BWimage, 0xFF), ElementsAre(0, 1, 2, 3, 4, 5));
}

// The descriptor holds whatever geometry it is given, but the planes and the
// caller's image are never accessed past 4000 bytes. The guarded buffers
// fault on any access past their end; the sanitizer build watches the planes.
TEST(OversizedGeometry, NeverReachesPastTheFourThousandBytes) {
    Image_Init(BWimage, 200, 250, 0, 255);  // 25 bytes x 250 rows
    Gui_SetMirror(0);
    ASSERT_EQ(Image.row_bytes, 25);
    fill_planes(0x11, 0x22);
    Gui_Clear(0);
    EXPECT_TRUE(all_bytes(BWimage, 0x00));
    EXPECT_TRUE(all_bytes(RWimage, 0x00));

    Gui_Clear(255);
    Gui_ClearWindows(0, 0, 200, 250, 0);
    EXPECT_TRUE(all_bytes(BWimage, 0x00));  // every byte below 4000 reached, none beyond
    Gui_Clear(255);
    Gui_SetPixel(0, 159, 0);    // 159 * 25 + 0 = 3975, mask 0x80
    Gui_SetPixel(199, 159, 0);  // 159 * 25 + 24 = 3999, mask 0x01
    Gui_SetPixel(0, 160, 0);    // 4000: dropped
    Gui_SetPixel(199, 249, 0);
    EXPECT_THAT(bytes_other_than(BWimage, 0xFF), ElementsAre(3975, 3999));
    EXPECT_EQ(BWimage[3975], 0x7F);
    EXPECT_EQ(BWimage[3999], 0xFE);

    // A buffer of exactly 4000 bytes, written and read through Gui_DrawBitMap.
    GuardedBytes source(kPlaneBytes);
    GuardedBytes target(kPlaneBytes);
    std::memset(source.data(), 0x3C, kPlaneBytes);
    Image_Init(target.data(), 200, 250, 0, 255);
    Gui_DrawBitMap(source.data());
    EXPECT_TRUE(all_bytes(target.data(), 0x3C));

    // Shapes that cover the whole oversized view.
    Image_Init(BWimage, 200, 250, 0, 255);
    Gui_Draw_Rectangle(0, 0, 200, 250, 0, 1, 2);
    Gui_Draw_Circle(100, 125, 140, 255, 1, 1);
}

// A wide geometry's index needs more than 16 bits: row 8 of 8192 bytes is at
// 65536, which must be dropped, not wrapped onto byte 0.
TEST(OversizedGeometry, IndexDoesNotWrapAtSixteenBits) {
    Image_Init(BWimage, 65535, 16, 0, 255);
    Gui_SetMirror(0);
    ASSERT_EQ(Image.row_bytes, 8192);
    Gui_Clear(255);
    Gui_SetPixel(0, 8, 0);
    Gui_SetPixel(8, 8, 0);
    EXPECT_TRUE(all_bytes(BWimage, 0xFF));
    Gui_SetPixel(3, 0, 0);
    EXPECT_THAT(ink(BWimage), ElementsAre(Px{3, 0}));
}

// Before any Image_Init the planes and the descriptor are zero and the view is
// empty, so nothing reaches the planes. Exits 0 when that holds.
[[noreturn]] void check_initial_state() {
    const bool zero = all_bytes(BWimage, 0) && all_bytes(RWimage, 0) && same_descriptor(Image, ImageCanvas{});
    std::array<std::uint8_t, kPlaneBytes> image{};
    image.fill(0x77);
    Gui_SetPixel(0, 0, 1);
    Gui_Clear(0xFF);
    Gui_SelectImage(BWimage);
    Gui_DrawBitMap(image.data());
    bool untouched = all_bytes(BWimage, 0) && all_bytes(RWimage, 0);
    std::fill(std::begin(BWimage), std::end(BWimage), std::uint8_t{0xFF});
    Gui_ClearWindows(0, 0, 5, 5, 0);
    Gui_Draw_Line(1, 1, 1, 1, 0, 1, 0);
    Gui_Draw_Point(0, 0, 0, 3, 1);
    untouched = untouched && all_bytes(BWimage, 0xFF) && all_bytes(RWimage, 0);
    std::exit(zero && untouched ? 0 : 1);
}

// Run in a freshly started copy of this executable, so that no other test
// has set anything up yet.
TEST(InitialStateDeathTest, NothingIsDrawnBeforeImageInit) {
    GTEST_FLAG_SET(death_test_style, epd_test::kDeathTestStyle);
    EXPECT_EXIT(check_initial_state(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
