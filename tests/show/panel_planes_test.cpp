// The panel's planes: the glass laid out as the image arrays.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>

#include "panel_planes.h"
#include "picture_makers.h"

namespace {

using epd_pictures::Ink;
using epd_pictures::InkPicture;
using epd_pictures::kGlassWidth;
using inks_test::B;
using inks_test::R;

// --- frame images ------------------------------------------------------------

TEST(PanelPlanes, LayOutTheGlassAsTheImageArrays) {
    InkPicture glass = epd_pictures::white_glass();
    struct Case {
        int x, y;
        Ink ink;
        std::size_t byte;
        std::uint8_t bit;
    };
    // Each glass column takes 16 bytes, with y running down from the top bit: byte 16 * x + y / 8,
    // bit 0x80 >> (y % 8). So (100, 63) is byte 1600 + 7 = 1607, bit 0x01.
    const Case cases[] = {
        {0, 0, B, 0, 0x80},        {1, 0, R, 16, 0x80},       {0, 9, B, 1, 0x40},
        {249, 121, R, 3999, 0x40}, {249, 120, B, 3999, 0x80}, {100, 63, R, 1607, 0x01},
    };
    for (const Case& c : cases) glass.inks[static_cast<std::size_t>(c.y) * kGlassWidth + c.x] = c.ink;
    const epd_pictures::PanelPlanes planes = epd_pictures::panel_planes(glass);

    std::array<std::uint8_t, epd_pictures::kPlaneBytes> black;
    std::array<std::uint8_t, epd_pictures::kPlaneBytes> red;
    black.fill(0xFF);
    red.fill(0xFF);
    // An inked pixel is a cleared bit in its own ink's plane only; comparing whole arrays then
    // also catches stray bits elsewhere.
    for (const Case& c : cases) (c.ink == B ? black : red)[c.byte] &= static_cast<std::uint8_t>(~c.bit);
    EXPECT_EQ(planes.black, black);
    EXPECT_EQ(planes.red, red);
}

TEST(PanelPlanes, AllBlackLeavesThePaddingWhite) {
    InkPicture glass = epd_pictures::white_glass();
    std::fill(glass.inks.begin(), glass.inks.end(), Ink::Black);
    const epd_pictures::PanelPlanes planes = epd_pictures::panel_planes(glass);
    // A row of the plane is a column of the glass, so the loop runs over the glass's width.
    for (int row = 0; row < kGlassWidth; ++row) {
        for (int j = 0; j < 15; ++j) ASSERT_EQ(planes.black[static_cast<std::size_t>(16 * row + j)], 0x00);
        // 122 pixels fill 15 bytes and two bits of the last; its six spare low bits stay set,
        // giving 0x3F.
        ASSERT_EQ(planes.black[static_cast<std::size_t>(16 * row + 15)], 0x3F) << row;
    }
    EXPECT_TRUE(std::all_of(planes.red.begin(), planes.red.end(), [](std::uint8_t b) { return b == 0xFF; }));
}

}  // namespace
