// Graphics shrunk onto the glass keep their strokes: a drawing of boxes,
// connectors, axes with ticks, a bar and a dark panel with light rules, its
// lines 1 to 3 source pixels wide, made at 1 to 10 times the glass's size and
// shown with the default settings. Every line keeps its ink along its whole
// length within one glass pixel of its place, the background stays white,
// and the bar is neither thickened nor thinned.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "picture_to_inks.h"

namespace {

using epd_pictures::Ink;
using epd_pictures::InkPicture;
using epd_pictures::kGlassHeight;
using epd_pictures::kGlassWidth;
using epd_pictures::RgbaPicture;
using Rgb = std::array<std::uint8_t, 3>;

constexpr Rgb kPaper = {255, 255, 255};
constexpr Rgb kDark = {30, 30, 30};  // a screenshot's near-black
constexpr Rgb kRed = {200, 30, 30};

// A line from (x0, y0) to (x1, y1) in glass pixels, `width` source pixels wide.
struct Line {
    double x0, y0, x1, y1;
    int width;
    Rgb colour;
    Ink ink;
};
// A filled rectangle in glass pixels.
struct Fill {
    double x0, y0, x1, y1;
    Rgb colour;
};

struct Drawing {
    std::vector<Fill> fills;
    std::vector<Line> lines;
};

Drawing diagram() {
    Drawing d;
    // A bar and a dark panel (drawn first, its light rules over it).
    d.fills = {{190.3, 15.6, 230.6, 40.4, kDark}, {165, 85, 245, 118, kDark}};
    const auto box = [&](double x0, double y0, double x1, double y1, int w, Rgb c, Ink ink) {
        d.lines.push_back({x0, y0, x1, y0, w, c, ink});
        d.lines.push_back({x1, y0, x1, y1, w, c, ink});
        d.lines.push_back({x1, y1, x0, y1, w, c, ink});
        d.lines.push_back({x0, y1, x0, y0, w, c, ink});
    };
    box(10, 10, 60, 40, 1, kDark, Ink::Black);
    box(100, 10, 150, 40, 2, kDark, Ink::Black);
    box(100, 70, 150, 100, 3, kDark, Ink::Black);
    box(10, 75, 60, 110, 2, kRed, Ink::Red);
    d.lines.push_back({60, 25, 100, 25, 1, kDark, Ink::Black});      // connectors
    d.lines.push_back({125, 40, 125, 70, 2, kDark, Ink::Black});
    d.lines.push_back({60, 40, 100, 70, 1, kDark, Ink::Black});      // diagonals
    d.lines.push_back({66, 78, 78, 114, 2, kDark, Ink::Black});
    d.lines.push_back({76, 78, 96, 108, 3, kDark, Ink::Black});
    d.lines.push_back({86, 78, 94, 114, 1, kDark, Ink::Black});
    d.lines.push_back({35, 41, 35, 75, 3, kRed, Ink::Red});
    d.lines.push_back({165, 8, 165, 70, 2, kDark, Ink::Black});      // axes
    d.lines.push_back({165, 70, 245, 70, 2, kDark, Ink::Black});
    for (int t = 175; t <= 245; t += 10) d.lines.push_back({double(t), 70, double(t), 74, 1, kDark, Ink::Black});
    for (int t = 10; t <= 60; t += 10) d.lines.push_back({161, double(t), 165, double(t), 1, kDark, Ink::Black});
    for (const double y : {95.0, 105.0}) d.lines.push_back({168, y, 242, y, 2, kPaper, Ink::White});
    for (const double x : {190.0, 215.0}) d.lines.push_back({x, 88, x, 115, 1, kPaper, Ink::White});
    return d;
}

// The drawing at `scale` times the glass, and which source pixels it inks.
struct Source {
    RgbaPicture picture;
    std::vector<bool> drawn;
};

Source render(const Drawing& d, double scale) {
    const int w = static_cast<int>(std::lround(kGlassWidth * scale));
    const int h = static_cast<int>(std::lround(kGlassHeight * scale));
    std::vector<Rgb> pixels(static_cast<std::size_t>(w) * h, kPaper);
    std::vector<bool> drawn(pixels.size(), false);
    const auto put = [&](int x, int y, Rgb c) {
        if (x < 0 || x >= w || y < 0 || y >= h) return;
        pixels[static_cast<std::size_t>(y) * w + x] = c;
        drawn[static_cast<std::size_t>(y) * w + x] = true;
    };
    for (const Fill& f : d.fills) {
        for (int y = static_cast<int>(std::lround(f.y0 * scale)); y < std::lround(f.y1 * scale); ++y)
            for (int x = static_cast<int>(std::lround(f.x0 * scale)); x < std::lround(f.x1 * scale); ++x) put(x, y, f.colour);
    }
    for (const Line& l : d.lines) {
        // Ends on whole source pixels, so a straight line is exactly `width` rows or columns.
        const double half = l.width / 2.0;
        const double ax = std::floor(l.x0 * scale) + half, ay = std::floor(l.y0 * scale) + half;
        const double bx = std::floor(l.x1 * scale) + half, by = std::floor(l.y1 * scale) + half;
        const double dx = bx - ax, dy = by - ay, length2 = dx * dx + dy * dy;
        for (int y = static_cast<int>(std::min(ay, by) - half) - 1; y <= std::max(ay, by) + half; ++y) {
            for (int x = static_cast<int>(std::min(ax, bx) - half) - 1; x <= std::max(ax, bx) + half; ++x) {
                const double t = std::clamp(((x + 0.5 - ax) * dx + (y + 0.5 - ay) * dy) / length2, 0.0, 1.0);
                if (std::hypot(x + 0.5 - ax - t * dx, y + 0.5 - ay - t * dy) <= half) put(x, y, l.colour);
            }
        }
    }
    Source s{{w, h, {}}, std::move(drawn)};
    for (const Rgb& c : pixels) s.picture.rgba.insert(s.picture.rgba.end(), {c[0], c[1], c[2], 255});
    return s;
}

// The fraction of a line's length, sampled every half glass pixel, with its
// ink in the 3 x 3 glass pixels around the sample.
double kept_fraction(const InkPicture& glass, const Line& l) {
    const double length = std::hypot(l.x1 - l.x0, l.y1 - l.y0);
    const int samples = static_cast<int>(length * 2) + 1;
    int kept = 0;
    for (int n = 0; n < samples; ++n) {
        const double t = samples > 1 ? double(n) / (samples - 1) : 0;
        const int gx = static_cast<int>(std::floor(l.x0 + t * (l.x1 - l.x0)));
        const int gy = static_cast<int>(std::floor(l.y0 + t * (l.y1 - l.y0)));
        bool found = false;
        for (int y = std::max(0, gy - 1); y <= std::min(kGlassHeight - 1, gy + 1); ++y)
            for (int x = std::max(0, gx - 1); x <= std::min(kGlassWidth - 1, gx + 1); ++x) found |= glass.at(x, y) == l.ink;
        kept += found;
    }
    return double(kept) / samples;
}

// Whether the pixels of the line's ink within 1.5 glass pixels of it join
// its two ends (the 3 x 3 pixels around each), a pixel to each of its eight
// neighbours: no gap.
bool unbroken(const InkPicture& glass, const Line& l) {
    const double dx = l.x1 - l.x0, dy = l.y1 - l.y0, length2 = dx * dx + dy * dy;
    const auto distance = [&](double x, double y, double t) { return std::hypot(x - l.x0 - t * dx, y - l.y0 - t * dy); };
    const auto at_end = [&](int x, int y, double ex, double ey) {
        return std::abs(x - int(std::floor(ex))) <= 1 && std::abs(y - int(std::floor(ey))) <= 1;
    };
    const auto near_line = [&](int x, int y) {
        const double t = std::clamp(((x + 0.5 - l.x0) * dx + (y + 0.5 - l.y0) * dy) / length2, 0.0, 1.0);
        return glass.at(x, y) == l.ink && distance(x + 0.5, y + 0.5, t) <= 1.5;
    };
    std::vector<bool> seen(glass.inks.size(), false);
    std::vector<std::pair<int, int>> todo;
    for (int y = 0; y < kGlassHeight; ++y) {
        for (int x = 0; x < kGlassWidth; ++x) {
            if (near_line(x, y) && at_end(x, y, l.x0, l.y0)) {
                seen[static_cast<std::size_t>(y) * kGlassWidth + x] = true;
                todo.emplace_back(x, y);
            }
        }
    }
    while (!todo.empty()) {
        const auto [x, y] = todo.back();
        todo.pop_back();
        if (at_end(x, y, l.x1, l.y1)) return true;
        for (int ny = std::max(0, y - 1); ny <= std::min(kGlassHeight - 1, y + 1); ++ny) {
            for (int nx = std::max(0, x - 1); nx <= std::min(kGlassWidth - 1, x + 1); ++nx) {
                const std::size_t n = static_cast<std::size_t>(ny) * kGlassWidth + nx;
                if (!seen[n] && near_line(nx, ny)) {
                    seen[n] = true;
                    todo.emplace_back(nx, ny);
                }
            }
        }
    }
    return false;
}

class StrokesKept : public testing::TestWithParam<double> {};

TEST_P(StrokesKept, EveryLineKeepsItsInkAndTheBackgroundAndTheBarStayAsTheyAre) {
    const double scale = GetParam();
    const Drawing d = diagram();
    const Source source = render(d, scale);
    epd_pictures::InkChoice choice;
    const InkPicture glass = epd_pictures::picture_to_inks(source.picture, {}, &choice);
    ASSERT_EQ(epd_pictures::choice_text(choice, false), "graphics: strokes kept, levels auto");

    for (std::size_t i = 0; i < d.lines.size(); ++i) {
        const Line& l = d.lines[i];
        const std::string name = "line " + std::to_string(i) + " from (" + std::to_string(l.x0) + ", " +
                                 std::to_string(l.y0) + "), " + std::to_string(l.width) + " px";
        EXPECT_EQ(kept_fraction(glass, l), 1.0) << name;
        EXPECT_TRUE(unbroken(glass, l)) << name;
    }

    // Background: glass pixels with nothing drawn under them or their eight
    // neighbours. The bar: pixels it covers wholly are black, pixels it
    // covers less than half are not.
    const int w = source.picture.width;
    const auto drawn_in = [&](double x0, double y0, double x1, double y1) {
        for (int y = std::max(0, int(std::floor(y0 * scale))); y < std::min(source.picture.height, int(std::ceil(y1 * scale))); ++y)
            for (int x = std::max(0, int(std::floor(x0 * scale))); x < std::min(w, int(std::ceil(x1 * scale))); ++x)
                if (source.drawn[static_cast<std::size_t>(y) * w + x]) return true;
        return false;
    };
    // The bar as drawn, on whole source pixels.
    const Fill& f = d.fills[0];
    const auto drawn_at = [&](double v) { return double(std::lround(v * scale)) / scale; };
    const Fill bar{drawn_at(f.x0), drawn_at(f.y0), drawn_at(f.x1), drawn_at(f.y1), f.colour};
    int background = 0, background_inked = 0, bar_wrong = 0;
    for (int y = 0; y < kGlassHeight; ++y) {
        for (int x = 0; x < kGlassWidth; ++x) {
            const Ink ink = glass.at(x, y);
            if (!drawn_in(x - 1, y - 1, x + 2, y + 2)) {
                ++background;
                background_inked += ink != Ink::White;
            }
            const double cover = std::max(0.0, std::min(x + 1.0, bar.x1) - std::max(double(x), bar.x0)) *
                                 std::max(0.0, std::min(y + 1.0, bar.y1) - std::max(double(y), bar.y0));
            if (cover == 1.0) bar_wrong += ink != Ink::Black;
            if (cover > 0 && cover < 0.5) bar_wrong += ink != Ink::White;
        }
    }
    ASSERT_GT(background, kGlassWidth * kGlassHeight / 2);
    EXPECT_LE(background_inked, background / 200) << background_inked << " of " << background;
    EXPECT_EQ(bar_wrong, 0);
}

INSTANTIATE_TEST_SUITE_P(Shrunk, StrokesKept, testing::Values(1.0, 1.5, 2.0, 2.5, 3.0, 4.5, 5.0, 6.5, 7.0, 8.5, 10.0),
                         [](const testing::TestParamInfo<double>& info) {
                             std::string name = "x" + std::to_string(info.param);
                             name.erase(name.find_last_not_of('0') + 1);
                             if (name.back() == '.') name.pop_back();
                             std::replace(name.begin(), name.end(), '.', '_');
                             return name;
                         });

}  // namespace
