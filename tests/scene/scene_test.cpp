// The drawing demo's scene, rendered in-process: where each shape and string
// lands in the two planes, and how the two programs' canvases relate.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "drawing_scene.h"
#include "epd_gui.h"

namespace {

using Plane = std::array<std::uint8_t, kPlaneBytes>;

struct Planes {
    Plane bw, rw;
};

// Renders the scene as the drawing phase does, on a canvas of `rotation` with
// the given mirror mode.
Planes render(std::uint16_t rotation, std::uint8_t mirror) {
    Image_Init(BWimage, 122, 250, rotation, 255);
    Image_Init(RWimage, 122, 250, rotation, 255);
    Gui_SetMirror(mirror);
    Gui_Clear(255);
    Draw_Test_Scene();
    Planes planes;
    std::memcpy(planes.bw.data(), BWimage, kPlaneBytes);
    std::memcpy(planes.rw.data(), RWimage, kPlaneBytes);
    return planes;
}

// Whether logical pixel (x, y) of the lgpio program's canvas (rotation 90,
// no mirror) is ink in `plane`.
bool ink_at(const Plane& plane, int x, int y) {
    const int mx = 121 - y, my = x;
    return !(plane[16 * my + mx / 8] & (0x80 >> (mx % 8)));
}

struct Box {
    int x0, y0, x1, y1;  // inclusive
    bool contains(int x, int y) const { return x >= x0 && x <= x1 && y >= y0 && y <= y1; }
};

// Where the scene may put ink, in logical pixels: every shape lies one column
// left and one row up of its dot positions; text has no offset.
const std::vector<Box> kBlackBoxes = {
    {2, 0, 2, 0},        // dot, size 1
    {1, 13, 3, 15},      // dot, size 2
    {2, 37, 6, 41},      // dot, size 3
    {1, 51, 7, 57},      // dot, size 4
    {4, 4, 29, 109},     // line (5, 5) to (30, 110)
    {4, 29, 44, 29},     // line (5, 30) to (45, 30)
    {14, 4, 54, 44},     // outlined rectangle
    {74, 4, 109, 28},    // filled rectangle
    {131, 6, 167, 42},   // circle outline
    {20, 50, 68, 61},    // "abcdefg", Font12
    {100, 50, 231, 65},  // "ABCabc012345", Font16
};
const std::vector<Box> kRedBoxes = {
    {197, 6, 233, 42},   // disc
    {40, 70, 221, 89},   // "2.13\" E-Paper", Font20
    {60, 95, 212, 118},  // "KORVALINE", Font24
};

TEST(Scene, InkStaysInsideTheShapesOfItsPlane) {
    const Planes planes = render(90, 0);
    for (int y = 0; y < 122; ++y) {
        for (int x = 0; x < 250; ++x) {
            auto inside = [&](const std::vector<Box>& boxes) {
                for (const Box& box : boxes)
                    if (box.contains(x, y)) return true;
                return false;
            };
            if (ink_at(planes.bw, x, y)) {
                EXPECT_TRUE(inside(kBlackBoxes)) << "black at " << x << "," << y;
            }
            if (ink_at(planes.rw, x, y)) {
                EXPECT_TRUE(inside(kRedBoxes)) << "red at " << x << "," << y;
            }
        }
    }
    // Padding bits past pixel 121 of every row stay white.
    for (int row = 0; row < 250; ++row) {
        EXPECT_EQ(planes.bw[16 * row + 15] & 0x3F, 0x3F) << row;
        EXPECT_EQ(planes.rw[16 * row + 15] & 0x3F, 0x3F) << row;
    }
}

TEST(Scene, ShapesLandWhereTheirDotsPutThem) {
    const Planes planes = render(90, 0);
    struct Pixel {
        int x, y;
        bool black, red;
    };
    const Pixel pixels[] = {
        {2, 0, true, false},                                                       // dot of size 1 at (3, 1)
        {1, 13, true, false},                                                      // corner of the size-2 dot
        {7, 57, true, false},                                                      // corner of the size-4 dot
        {4, 4, true, false},                                                       // start of the long line
        {29, 109, true, false},                                                    // end of the long line
        {44, 29, true, false},                                                     // end of the short line
        {14, 4, true, false},                                                      // outline corners
        {54, 44, true, false},   {34, 24, false, false},                           // inside the outline
        {74, 4, true, false},                                                      // filled rectangle
        {109, 28, true, false},  {90, 15, true, false},  {109, 29, false, false},  // its bottom row is not drawn
        {149, 42, true, false},                                                    // circle (0, +18)
        {167, 24, true, false},                                                    // circle (+18, 0)
        {149, 24, false, false},                                                   // its centre stays white
        {215, 24, false, true},                                                    // disc centre
        {215, 42, false, true},                                                    // disc (0, +18)
        {233, 24, false, true},                                                    // disc (+18, 0)
    };
    for (const Pixel& pixel : pixels) {
        EXPECT_EQ(ink_at(planes.bw, pixel.x, pixel.y), pixel.black) << pixel.x << "," << pixel.y;
        EXPECT_EQ(ink_at(planes.rw, pixel.x, pixel.y), pixel.red) << pixel.x << "," << pixel.y;
    }
}

TEST(Scene, StringsAreDrawnGlyphByGlyphInTheirPlane) {
    const Planes planes = render(90, 0);
    struct Text {
        int x, y;
        const char* text;
        const BitmapFont* font;
        bool red;
    };
    const Text texts[] = {{20, 50, "abcdefg", &Font12, false},
                          {100, 50, "ABCabc012345", &Font16, false},
                          {40, 70, "2.13\" E-Paper", &Font20, true},
                          {60, 95, "KORVALINE", &Font24, true}};
    for (const Text& t : texts) {
        const Plane& plane = t.red ? planes.rw : planes.bw;
        const int row_bytes = (t.font->width + 7) / 8;
        for (int c = 0; t.text[c] != 0; ++c) {
            const std::uint8_t* glyph = t.font->table + (t.text[c] - 32) * row_bytes * t.font->height;
            for (int i = 0; i < t.font->height; ++i) {
                for (int j = 0; j < t.font->width; ++j) {
                    const bool set = glyph[i * row_bytes + j / 8] & (0x80 >> (j % 8));
                    if (set) {
                        EXPECT_TRUE(ink_at(plane, t.x + c * t.font->width + j, t.y + i))
                            << t.text << " char " << c << " glyph pixel " << j << "," << i;
                    }
                }
            }
        }
    }
}

TEST(Scene, WiringPiCanvasHoldsTheLgpioPlanesWithRowsReversed) {
    // lgpio program: rotation 90, mirror 0; wiringPi program: rotation 270,
    // mirror 1. Its EPD_HW_Init_GUI counts rows from 249 down, so the panel
    // shows the same picture.
    const Planes lgpio = render(90, 0);
    const Planes wiringpi = render(270, 1);
    for (int row = 0; row < 250; ++row) {
        EXPECT_EQ(std::memcmp(&wiringpi.bw[16 * row], &lgpio.bw[16 * (249 - row)], 16), 0) << "BWimage row " << row;
        EXPECT_EQ(std::memcmp(&wiringpi.rw[16 * row], &lgpio.rw[16 * (249 - row)], 16), 0) << "RWimage row " << row;
    }
}

}  // namespace
