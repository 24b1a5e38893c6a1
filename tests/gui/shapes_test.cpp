// Dots, lines, rectangles and circles on a canvas of rotation 0 and no mirror,
// where logical and physical pixels agree. Walk points are given as dot
// positions; a size-1 dot lands one column left and one row up of its point.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "epd_gui.h"
#include "plane_pixels.h"

namespace {

using gui_test::block;
using gui_test::dots;
using gui_test::frame;
using gui_test::fresh_canvas;
using gui_test::ink;
using gui_test::normalised;
using gui_test::Pixels;
using gui_test::Px;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

Pixels joined(std::initializer_list<Pixels> parts) {
    Pixels all;
    for (const Pixels& p : parts) all.insert(all.end(), p.begin(), p.end());
    return normalised(all);
}

// The eight symmetric images of each octant offset (a, b) around (cx, cy).
Pixels symmetric(int cx, int cy, const std::vector<std::pair<int, int>>& offsets) {
    Pixels out;
    for (auto [a, b] : offsets)
        for (auto [u, v] : {std::pair{a, b}, std::pair{b, a}})
            for (int su : {-1, 1})
                for (int sv : {-1, 1}) out.push_back({cx + su * u, cy + sv * v});
    return normalised(out);
}

// The walk points of a radius-18 circle, (a, b) for a from 0 to 12.
const std::vector<std::pair<int, int>> kRadius18Walk = {{0, 18}, {1, 18}, {2, 18}, {3, 18},  {4, 18},  {5, 17}, {6, 17},
                                                        {7, 17}, {8, 16}, {9, 16}, {10, 15}, {11, 14}, {12, 13}};

// The same walk with b replaced by every k from a to b: the filled form.
std::vector<std::pair<int, int>> filled(const std::vector<std::pair<int, int>>& walk) {
    std::vector<std::pair<int, int>> out;
    for (auto [a, b] : walk)
        for (int k = a; k <= b; ++k) out.push_back({a, k});
    return out;
}

std::string captured_circle(std::uint16_t x, std::uint16_t y, std::uint16_t radius, std::int32_t fill) {
    ::testing::internal::CaptureStdout();
    Gui_Draw_Circle(x, y, radius, 0, fill, 1);
    return ::testing::internal::GetCapturedStdout();
}

TEST(DrawPoint, PlacesItsSquareOneLeftOneUpOfThePoint) {
    struct Case {
        std::uint16_t x, y;
        std::uint32_t size;
        std::int32_t style;
        Pixels expected;
    };
    const Case cases[] = {
        {3, 1, 1, 1, {{2, 0}}},
        {3, 1, 1, 0, {{2, 0}}},
        {0, 0, 1, 1, {}},  // (-1, -1) wraps and is clipped
        {5, 40, 2, 1, block(3, 38, 5, 40)},
        {5, 40, 2, 2, block(4, 39, 5, 40)},
        {5, 40, 3, 1, block(2, 37, 6, 41)},
        {5, 40, 3, 2, block(4, 39, 6, 41)},
        {5, 40, 3, -7, block(4, 39, 6, 41)},
        {5, 40, 0, 1, {}},
        {5, 40, 0, 0, {}},
        {1, 1, 2, 1, block(0, 0, 1, 1)},  // the wrapped column and row are clipped
        // The anchor bound is inclusive: x = view_width still draws its in-view columns ...
        {122, 10, 3, 1, block(119, 7, 121, 11)},
        {60, 250, 2, 1, block(58, 248, 60, 249)},
        // ... one further is refused whole, though part of the square would be in view.
        {123, 10, 3, 1, {}},
        {60, 251, 3, 1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "point (" << c.x << ", " << c.y << ") size " << c.size << " style " << c.style);
        fresh_canvas();
        Gui_Draw_Point(c.x, c.y, 0, c.size, c.style);
        EXPECT_EQ(ink(BWimage), c.expected);
        EXPECT_THAT(ink(RWimage), IsEmpty());
    }
}

TEST(DrawPoint, FollowsTheCanvasRotationAndColour) {
    fresh_canvas(90);
    Gui_Draw_Point(3, 1, 255, 1, 1);  // logical (2, 0) is physical (121, 2)
    EXPECT_THAT(ink(RWimage), ElementsAre(Px{121, 2}));
    EXPECT_THAT(ink(BWimage), IsEmpty());
}

// Solid walks in both directions, with the tie case, through one octant each.
TEST(DrawLine, WalksTheErrorTermFromStartToEnd) {
    struct Case {
        std::uint16_t x0, y0, x1, y1;
        Pixels walk;
    };
    const Case cases[] = {
        {1, 1, 4, 2, {{1, 1}, {2, 1}, {3, 2}, {4, 2}}},
        {4, 2, 1, 1, {{4, 2}, {3, 2}, {2, 1}, {1, 1}}},
        // A tie takes a diagonal step, so the two directions visit different points.
        {1, 1, 5, 3, {{1, 1}, {2, 2}, {3, 2}, {4, 3}, {5, 3}}},
        {5, 3, 1, 1, {{5, 3}, {4, 2}, {3, 2}, {2, 1}, {1, 1}}},
        {1, 1, 2, 3, {{1, 1}, {2, 2}, {2, 3}}},  // the other tie: a diagonal step first
        {2, 3, 1, 1, {{2, 3}, {1, 2}, {1, 1}}},
        {1, 1, 2, 4, {{1, 1}, {1, 2}, {2, 3}, {2, 4}}},
        {2, 4, 1, 1, {{2, 4}, {2, 3}, {1, 2}, {1, 1}}},
        {1, 4, 4, 1, {{1, 4}, {2, 3}, {3, 2}, {4, 1}}},
        {1, 1, 4, 1, {{1, 1}, {2, 1}, {3, 1}, {4, 1}}},
        {3, 5, 3, 2, {{3, 5}, {3, 4}, {3, 3}, {3, 2}}},
        {6, 6, 6, 6, {{6, 6}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "line (" << c.x0 << ", " << c.y0 << ") to (" << c.x1 << ", " << c.y1 << ")");
        fresh_canvas();
        Gui_Draw_Line(c.x0, c.y0, c.x1, c.y1, 0, 1, 0);
        EXPECT_EQ(ink(BWimage), dots(c.walk));
    }
}

// A long steep line covers one pixel per row, moving at most one column at a
// time, from the start's pixel to the end's.
TEST(DrawLine, SteepLineHasOnePixelPerRow) {
    fresh_canvas();
    Gui_Draw_Line(5, 5, 30, 110, 0, 1, 0);
    const Pixels got = ink(BWimage);
    ASSERT_EQ(got.size(), 106u);
    EXPECT_EQ(got.front(), (Px{4, 4}));
    EXPECT_EQ(got.back(), (Px{29, 109}));
    for (std::size_t i = 1; i < got.size(); ++i) {
        EXPECT_EQ(got[i].y, got[i - 1].y + 1);
        EXPECT_GE(got[i].x, got[i - 1].x);
        EXPECT_LE(got[i].x, got[i - 1].x + 1);
    }
}

TEST(DrawLine, DottedStyleDrawsEveryThirdPointAndOtherStylesNothing) {
    struct Case {
        std::uint16_t x0, y0, x1, y1;
        std::int32_t style;
        Pixels points;
    };
    const Case cases[] = {
        {1, 1, 7, 1, 1, {{3, 1}, {6, 1}}},
        {7, 1, 1, 1, 1, {{5, 1}, {2, 1}}},
        {1, 1, 6, 1, 1, {{3, 1}, {6, 1}}},  // the end point is 6th
        {1, 1, 5, 3, 1, {{3, 2}}},
        {1, 1, 1, 1, 1, {}},
        {1, 1, 2, 1, 1, {}},
        {1, 1, 7, 1, 2, {}},
        {1, 1, 7, 1, -1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "line (" << c.x0 << ", " << c.y0 << ") to (" << c.x1 << ", " << c.y1 << ") style " << c.style);
        fresh_canvas();
        Gui_Draw_Line(c.x0, c.y0, c.x1, c.y1, 0, 1, c.style);
        EXPECT_EQ(ink(BWimage), dots(c.points));
    }
}

TEST(DrawLine, PlacesCentredDotsOfItsSizeAndClipsThemSingly) {
    fresh_canvas();
    Gui_Draw_Line(3, 3, 5, 3, 0, 2, 0);  // 3 x 3 dots centred on (2..4, 2)
    EXPECT_EQ(ink(BWimage), block(1, 1, 5, 3));

    // No anchor test of its own: a line from beyond the view draws its in-view dots.
    fresh_canvas();
    Gui_Draw_Line(130, 5, 118, 5, 0, 1, 0);
    EXPECT_EQ(ink(BWimage), block(117, 4, 121, 4));
}

TEST(DrawRectangle, OutlineIsTheSameFrameForCornersInAnyOrder) {
    const std::uint16_t corners[][4] = {{15, 5, 55, 45}, {55, 45, 15, 5}, {55, 5, 15, 45}, {15, 45, 55, 5}};
    for (const auto& c : corners) {
        for (std::int32_t fill : {0, 2, -1}) {
            SCOPED_TRACE(::testing::Message()
                         << "corners (" << c[0] << ", " << c[1] << ") (" << c[2] << ", " << c[3] << ") fill " << fill);
            fresh_canvas();
            Gui_Draw_Rectangle(c[0], c[1], c[2], c[3], 0, fill, 1);
            EXPECT_EQ(ink(BWimage), frame(14, 4, 54, 44));
        }
    }
}

TEST(DrawRectangle, FilledDrawsRowsFromStartUpToButNotIncludingEnd) {
    struct Case {
        std::uint16_t x0, y0, x1, y1;
        std::uint32_t size;
        Pixels expected;
    };
    const Case cases[] = {
        {75, 5, 110, 30, 1, block(74, 4, 109, 28)},
        {110, 5, 75, 30, 1, block(74, 4, 109, 28)},
        {75, 30, 110, 5, 1, {}},
        {75, 5, 110, 5, 1, {}},
        {10, 10, 12, 11, 2, block(8, 8, 12, 10)},  // one row of 3 x 3 dots
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "corners (" << c.x0 << ", " << c.y0 << ") (" << c.x1 << ", " << c.y1 << ") size " << c.size);
        fresh_canvas();
        Gui_Draw_Rectangle(c.x0, c.y0, c.x1, c.y1, 0, 1, c.size);
        EXPECT_EQ(ink(BWimage), c.expected);
    }
}

TEST(DrawRectangle, AnyCornerBeyondTheAnchorBoundDrawsNothing) {
    struct Case {
        std::uint16_t x0, y0, x1, y1;
        bool drawn;
    };
    const Case cases[] = {
        {100, 240, 122, 250, true},  {100, 240, 123, 250, false}, {100, 240, 122, 251, false},
        {123, 240, 100, 249, false}, {100, 251, 110, 240, false}, {65535, 0, 10, 10, false},
    };
    for (const Case& c : cases) {
        for (std::int32_t fill : {0, 1}) {
            SCOPED_TRACE(::testing::Message()
                         << "corners (" << c.x0 << ", " << c.y0 << ") (" << c.x1 << ", " << c.y1 << ") fill " << fill);
            fresh_canvas();
            Gui_Draw_Rectangle(c.x0, c.y0, c.x1, c.y1, 0, fill, 1);
            EXPECT_EQ(ink(BWimage).empty(), !c.drawn);
        }
    }
    // The accepted one is clipped pixel by pixel.
    fresh_canvas();
    Gui_Draw_Rectangle(100, 240, 122, 250, 0, 0, 1);
    EXPECT_EQ(ink(BWimage), joined({block(99, 239, 121, 239), block(99, 239, 99, 249), block(121, 239, 121, 249),
                                    block(99, 249, 121, 249)}));
}

TEST(DrawCircle, SmallRadiiWalkTheirOctant) {
    struct Case {
        std::uint16_t radius;
        std::int32_t fill;
        Pixels points;  // relative to the centre
    };
    const Case cases[] = {
        {0, 0, {}},
        {0, 1, {}},
        {1, 0, {{1, 0}, {-1, 0}, {0, 1}, {0, -1}}},
        {1, 1, {{0, 0}, {1, 0}, {-1, 0}, {0, 1}, {0, -1}}},
        // Radius 3 visits (0, 3) and (1, 3) only: the diagonal (2, 2) stays empty.
        {3, 0, symmetric(0, 0, {{0, 3}, {1, 3}})},
        {3, 2, {}},
        {3, -1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "radius " << c.radius << " fill " << c.fill);
        fresh_canvas();
        EXPECT_EQ(captured_circle(20, 30, c.radius, c.fill), "");
        Pixels expected;
        for (const Px& p : c.points) expected.push_back({p.x + 20, p.y + 30});
        EXPECT_EQ(ink(BWimage), dots(expected));
    }
    // The filled radius-3 disc as a picture: everything within the square but
    // the points with both offsets 2 or more.
    fresh_canvas();
    Gui_Draw_Circle(20, 30, 3, 0, 1, 1);
    Pixels disc;
    for (const Px& p : block(-3, -3, 3, 3))
        if (std::abs(p.x) <= 1 || std::abs(p.y) <= 1) disc.push_back({p.x + 20, p.y + 30});
    EXPECT_EQ(ink(BWimage), dots(disc));
}

TEST(DrawCircle, RadiusEighteenOutlineAndDisc) {
    fresh_canvas();
    Gui_Draw_Circle(60, 60, 18, 0, 0, 1);
    EXPECT_EQ(ink(BWimage), dots(symmetric(60, 60, kRadius18Walk)));

    fresh_canvas();
    Gui_Draw_Circle(60, 60, 18, 255, 1, 1);
    EXPECT_EQ(ink(RWimage), dots(symmetric(60, 60, filled(kRadius18Walk))));
    EXPECT_THAT(ink(BWimage), IsEmpty());
}

TEST(DrawCircle, OffViewCentrePrintsTheErrorAndDrawsNothing) {
    const std::string kError = "ERR:circle center point out of screen area!\r\n";
    struct Case {
        std::uint16_t x, y, radius;
    };
    for (const Case& c : {Case{123, 10, 3}, Case{10, 251, 3}, Case{65535, 65535, 3}, Case{123, 10, 0}}) {
        SCOPED_TRACE(::testing::Message() << "centre (" << c.x << ", " << c.y << ") radius " << c.radius);
        fresh_canvas();
        EXPECT_EQ(captured_circle(c.x, c.y, c.radius, 0), kError);
        EXPECT_THAT(ink(BWimage), IsEmpty());
    }
}

TEST(DrawCircle, CentreOnTheBoundOrNearTheEdgeIsClippedPixelByPixel) {
    const Pixels radius3 = symmetric(0, 0, {{0, 3}, {1, 3}});
    for (const Px& centre : {Px{122, 10}, Px{1, 1}, Px{60, 250}}) {
        SCOPED_TRACE(::testing::Message() << "centre " << centre);
        fresh_canvas();
        EXPECT_EQ(captured_circle(static_cast<std::uint16_t>(centre.x), static_cast<std::uint16_t>(centre.y), 3, 0),
                  "");
        Pixels expected;
        for (const Px& p : radius3) expected.push_back({p.x + centre.x, p.y + centre.y});
        EXPECT_EQ(ink(BWimage), dots(expected));
        EXPECT_FALSE(ink(BWimage).empty());
    }
}

}  // namespace
