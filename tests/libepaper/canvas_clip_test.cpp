// libepaper's canvas against the drawing library: the same pixels for shapes
// and text on the picture, in both orientations, and shapes that cross the
// edges or lie anywhere in int clipped at the picture's edges.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

#include <epaper/epaper.hpp>

#include "gui_reference.h"

namespace {

using epaper::Canvas;
using epaper::Font;
using epaper::Ink;
using epaper::Orientation;
using epaper::Picture;

// Tests that loop over this cover both picture sizes, 250 x 122 and 122 x 250, so a mistake in
// turning the coordinates shows even when landscape is right.
constexpr Orientation kOrientations[] = {Orientation::Landscape, Orientation::Portrait};

const char* name_of(Orientation orientation) {
    return orientation == Orientation::Landscape ? "landscape" : "portrait";
}

// Each call starts from a fresh white picture, so no case sees the marks of an earlier one. The
// canvas draws into the local picture, which is then returned by value for comparison as a whole.
template <typename Draw>
Picture on_canvas(Orientation orientation, Draw&& draw) {
    Picture picture(orientation);
    Canvas canvas(picture);
    draw(canvas);
    return picture;
}

// Lines between every two of a set of ends, on the picture and on its
// nearest outside rows and columns (where the library's coordinates are still
// exact), of every slope the set gives, solid and dotted, thin and wide.
TEST(LibepaperCanvasAsGui, LinesAndPointsAreTheDrawingLibrarysPixels) {
    for (const Orientation orientation : kOrientations) {
        SCOPED_TRACE(name_of(orientation));
        const Picture blank(orientation);
        const int w = blank.width(), h = blank.height();
        // The first and last entries lie one pixel outside the picture, the inner ones on it. Six
        // columns by five rows give 30 ends, and pairing each with each gives 900 lines per style,
        // including both directions and lines whose two ends are the same point.
        const int xs[] = {-1, 0, 3, 37, w - 1, w};
        const int ys[] = {-1, 0, 11, h / 2, h};
        std::vector<std::pair<int, int>> ends;
        for (const int x : xs)
            for (const int y : ys) ends.emplace_back(x, y);
        for (const auto& [x0, y0] : ends)
            for (const auto& [x1, y1] : ends)
                for (const auto& [width, dotted] : {std::pair{1, false}, std::pair{1, true}, std::pair{3, false}}) {
                    // The trace lives for one pass of the innermost loop, so a failure names just
                    // the line being compared.
                    SCOPED_TRACE(testing::Message() << "(" << x0 << ", " << y0 << ") to (" << x1 << ", " << y1
                                                    << ") width " << width << (dotted ? " dotted" : ""));
                    // The library's coordinates are unsigned 16-bit and one higher than the
                    // canvas's. An end at -1 becomes 0, the lowest value that fits; -2 would wrap
                    // to 65535, which is why the ends go no further out than -1.
                    const auto u = [](int v) { return static_cast<std::uint16_t>(v + 1); };
                    const Picture expected = gui_reference::draw(orientation, [&] {
                        Gui_Draw_Line(u(x0), u(y0), u(x1), u(y1), 0, static_cast<std::uint32_t>(width), dotted);
                    });
                    // ASSERT ends the test at the first difference; with 2,700 lines for each
                    // orientation, EXPECT could bury the first failure under thousands more.
                    ASSERT_EQ(
                        on_canvas(orientation, [&](Canvas& c) { c.line(x0, y0, x1, y1, Ink::Black, width, dotted); }),
                        expected);
                }
        for (const auto& [x, y] : ends)
            for (const int size : {1, 2, 8}) {
                // No shape in the reference is shared between sizes: the scratch plane is cleared
                // on each call, so a wide point cannot hide a missing narrow one.
                const Picture expected = gui_reference::draw(orientation, [&] {
                    Gui_Draw_Point(static_cast<std::uint16_t>(x + 1), static_cast<std::uint16_t>(y + 1), 0,
                                   static_cast<std::uint32_t>(size), 1);
                });
                ASSERT_EQ(on_canvas(orientation, [&](Canvas& c) { c.point(x, y, Ink::Black, size); }), expected)
                    << "point (" << x << ", " << y << ") size " << size;
            }
    }
}

// Both drawings are plain function pointers, so the lambdas in the table must capture nothing, and
// every coordinate has to be written out in the case itself.
struct GuiCase {
    const char* name;
    void (*canvas)(Canvas&);
    void (*gui)();       // the same call in the drawing library's coordinates (+1 for shapes, as given for text)
    bool blank = false;  // the library's rule draws nothing
};

// To add a shape, give the library's call each coordinate plus one, but leave radii and widths
// alone: the circle at (50, 50) with radius 40 is (51, 51) with 40. Text takes the same position
// on both sides. The filled rectangle from y = 31 up to y = 9 is the one case expected to leave
// the picture white.
const GuiCase kShapesAndText[] = {
    {"outline", [](Canvas& c) { c.rectangle(5, 7, 60, 40); }, [] { Gui_Draw_Rectangle(6, 8, 61, 41, 0, 0, 1); }},
    {"outline_reversed_wide", [](Canvas& c) { c.rectangle(60, 40, 5, 7, Ink::Black, false, 4); },
     [] { Gui_Draw_Rectangle(61, 41, 6, 8, 0, 0, 4); }},
    {"filled", [](Canvas& c) { c.rectangle(0, 0, 100, 50, Ink::Black, true); },
     [] { Gui_Draw_Rectangle(1, 1, 101, 51, 0, 1, 1); }},
    {"filled_wide", [](Canvas& c) { c.rectangle(9, 9, 30, 31, Ink::Black, true, 3); },
     [] { Gui_Draw_Rectangle(10, 10, 31, 32, 0, 1, 3); }},
    {"filled_upside_down", [](Canvas& c) { c.rectangle(9, 31, 30, 9, Ink::Black, true); },
     [] { Gui_Draw_Rectangle(10, 32, 31, 10, 0, 1, 1); }, true},
    {"circle", [](Canvas& c) { c.circle(50, 50, 40); }, [] { Gui_Draw_Circle(51, 51, 40, 0, 0, 1); }},
    {"circle_wide", [](Canvas& c) { c.circle(60, 60, 17, Ink::Black, false, 3); },
     [] { Gui_Draw_Circle(61, 61, 17, 0, 0, 3); }},
    {"disc", [](Canvas& c) { c.circle(30, 40, 25, Ink::Black, true); }, [] { Gui_Draw_Circle(31, 41, 25, 0, 1, 1); }},
    {"disc_wide", [](Canvas& c) { c.circle(20, 20, 9, Ink::Black, true, 2); },
     [] { Gui_Draw_Circle(21, 21, 9, 0, 1, 2); }},
    {"radius_one_and_none", [](Canvas& c) { c.circle(10, 10, 1), c.circle(40, 10, 0, Ink::Black, true); },
     [] { Gui_Draw_Circle(11, 11, 1, 0, 0, 1), Gui_Draw_Circle(41, 11, 0, 0, 1, 1); }},
    {"text", [](Canvas& c) { c.text(0, 0, "Hello, 12:34", Font::Size16); },
     [] { Gui_Draw_Str(0, 0, "Hello, 12:34", &Font16, 255, 0); }},
    {"text_broken_at_the_edge", [](Canvas& c) { c.text(80, 3, "a line that runs past the edge ~\x7f", Font::Size12); },
     [] { Gui_Draw_Str(80, 3, "a line that runs past the edge ~\x7f", &Font12, 255, 0); }},
    {"text_past_the_bottom", [](Canvas& c) { c.text(2, 90, std::string(60, 'W'), Font::Size24); },
     [] { Gui_Draw_Str(2, 90, std::string(60, 'W').c_str(), &Font24, 255, 0); }},
};

TEST(LibepaperCanvasAsGui, RectanglesCirclesAndTextAreTheDrawingLibrarysPixels) {
    for (const Orientation orientation : kOrientations)
        for (const GuiCase& c : kShapesAndText) {
            SCOPED_TRACE(std::string(name_of(orientation)) + ", " + c.name);
            const Picture drawn = on_canvas(orientation, c.canvas);
            EXPECT_EQ(drawn, gui_reference::draw(orientation, c.gui));
            // Two white pictures would also compare equal above, so this checks that the case
            // really drew something, or nothing where blank is set.
            EXPECT_EQ(drawn == Picture(orientation), c.blank);
        }
}

// The inked pixels' bounding box and count.
struct Marks {
    // The starting values are the extremes that the first inked pixel replaces. With no ink they
    // stay as they are, so an empty {} in the table below means that nothing may be drawn.
    int left = INT_MAX, top = INT_MAX, right = -1, bottom = -1, count = 0;
    bool operator==(const Marks&) const = default;
};
// GoogleTest uses this to print both sides of a failed comparison.
std::ostream& operator<<(std::ostream& out, const Marks& m) {
    return out << m.count << " pixels in (" << m.left << ", " << m.top << ")-(" << m.right << ", " << m.bottom << ")";
}
// Only black pixels count, so the cases must draw in black. The scan goes through the picture's
// own coordinates, whichever way it is turned.
Marks marks(const Picture& picture) {
    Marks m;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            if (picture.at(x, y) == Ink::Black) {
                m.left = std::min(m.left, x), m.top = std::min(m.top, y);
                m.right = std::max(m.right, x), m.bottom = std::max(m.bottom, y);
                ++m.count;
            }
    return m;
}

struct ClipCase {
    const char* name;
    void (*draw)(Canvas&);
    Marks landscape;  // 250 x 122
};

constexpr int kMin = INT_MIN, kMax = INT_MAX;
// Expected marks are left, top, right, bottom and count. A width of 8 reaches 7 pixels each way:
// the point at (-7, -7) touches only (0, 0), and the line starting at x = 256 inks column 249 from
// y = 43 to 57, 15 pixels. The outline from (-10, -10) to (20, 20) keeps its right and bottom
// sides, 21 + 21 pixels less the shared corner, 41. The diagonal has x = y, so it stops at the
// last row, 121, after 122 pixels.
const ClipCase kClipped[] = {
    {"line_from_the_left", [](Canvas& c) { c.line(-5, 10, 100, 10); }, {0, 10, 100, 10, 101}},
    {"line_from_above", [](Canvas& c) { c.line(7, -40, 7, 30); }, {7, 0, 7, 30, 31}},
    {"line_across_int", [](Canvas& c) { c.line(kMin, 5, kMax, 5); }, {0, 5, 249, 5, 250}},
    {"diagonal_across_int", [](Canvas& c) { c.line(kMin, kMin, kMax, kMax); }, {0, 0, 121, 121, 122}},
    {"steep_line_across_int", [](Canvas& c) { c.line(kMax, kMin, kMax - 2, kMax); }, {}},
    {"points_at_the_ends_of_int",
     [](Canvas& c) { c.point(kMax, kMax, Ink::Black, 8), c.point(kMin, kMin, Ink::Black, 8), c.point(kMin, 5); },
     {}},
    {"wide_point_beside_the_corner", [](Canvas& c) { c.point(-7, -7, Ink::Black, 8); }, {0, 0, 0, 0, 1}},
    {"wide_line_past_the_right_edge",
     [](Canvas& c) { c.line(256, 50, 300, 50, Ink::Black, 8); },
     {249, 43, 249, 57, 15}},
    {"outline_over_the_corner", [](Canvas& c) { c.rectangle(-10, -10, 20, 20); }, {0, 0, 20, 20, 41}},
    {"outline_across_int", [](Canvas& c) { c.rectangle(kMin, 3, kMax, 3); }, {0, 3, 249, 3, 250}},
    {"filled_across_int",
     [](Canvas& c) { c.rectangle(kMin, kMin, kMax, kMax, Ink::Black, true); },
     {0, 0, 249, 121, 250 * 122}},
    {"largest_disc", [](Canvas& c) { c.circle(0, 0, 30000, Ink::Black, true); }, {0, 0, 249, 121, 250 * 122}},
    {"largest_circle", [](Canvas& c) { c.circle(0, 0, 30000, Ink::Black, false, 8); }, {}},
    {"text_at_the_ends_of_int",
     [](Canvas& c) { c.text(kMax, kMax, "abc", Font::Size24), c.text(kMin, kMin, std::string(500, 'M'), Font::Size8); },
     {}},
};

TEST(LibepaperCanvasClip, ShapesAcrossTheEdgesOrAnywhereInIntKeepWhatFallsOnThePicture) {
    for (const ClipCase& c : kClipped) {
        SCOPED_TRACE(c.name);
        // The bounding box and count stand in for a reference picture here, since coordinates such
        // as INT_MIN do not fit the library's 16 bits.
        EXPECT_EQ(marks(on_canvas(Orientation::Landscape, c.draw)), c.landscape);
    }
    // Text that starts left of or above the picture: the glyphs' pixels on
    // it, the line broken where it is broken at x = 0.
    for (const Orientation orientation : kOrientations) {
        // The same text is drawn twice, and the copy at (0, 0) serves as the reference for the one
        // moved 3 left and 5 up.
        const Picture whole = on_canvas(orientation, [](Canvas& c) { c.text(0, 0, "Hg", Font::Size24); });
        const Picture cut = on_canvas(orientation, [](Canvas& c) { c.text(-3, -5, "Hg", Font::Size24); });
        for (int y = 0; y < whole.height(); ++y)
            for (int x = 0; x < whole.width(); ++x) {
                // Pixel (x, y) of the moved text is (x + 3, y + 5) of the whole one. The last 3
                // columns and 5 rows have no such partner and must be white: in landscape x = 246
                // reads column 249, while x = 247 would read column 250, off the picture.
                const bool inside = x + 3 < whole.width() && y + 5 < whole.height();
                ASSERT_EQ(cut.at(x, y), inside ? whole.at(x + 3, y + 5) : Ink::White)
                    << name_of(orientation) << " " << x << ", " << y;
            }
    }
}

}  // namespace
