/*
 * Draws three test pictures in memory with integer arithmetic alone, so every run gives the same
 * bytes. Each picture starts as a white canvas from blank, is painted through put, directly or by
 * small local fill and line helpers, and is returned by value. No state is shared between
 * pictures. Within one, order matters, because later paint covers earlier paint. Coordinates are
 * not clipped, so any changed layout has to stay inside its canvas.
 */
#include "sample_pictures.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstdint>

namespace epd_pictures {

namespace {

void put(SamplePicture& picture, int x, int y, std::array<int, 3> rgb) {
    // The caller keeps x and y inside the picture: an x equal to width would land on the next row.
    // At width 500, pixel (2, 1) starts at byte 3 * 502 = 1506. Channel values must be 0 to 255,
    // as the cast below would wrap others.
    const std::size_t at = 3 * (static_cast<std::size_t>(y) * picture.width + x);
    for (int c = 0; c < 3; ++c) picture.rgb[at + c] = static_cast<std::uint8_t>(rgb[c]);
}

SamplePicture blank(const char* name, int width, int height) {
    SamplePicture picture{name, width, height, {}};
    picture.rgb.assign(3 * static_cast<std::size_t>(width) * height, 255);
    return picture;
}

// A fully saturated hue, 0 to 1535 around the colour wheel, in whole codes.
std::array<int, 3> hue(int h) {
    // For example, 700 gives sector 2 and rise 188, so {0, 255, 188}. Sector 5 takes the default
    // branch.
    const int sector = h / 256;
    const int rise = h % 256;
    switch (sector) {
        case 0: return {255, rise, 0};
        case 1: return {255 - rise, 255, 0};
        case 2: return {0, 255, rise};
        case 3: return {0, 255 - rise, 255};
        case 4: return {rise, 0, 255};
        default: return {255, 0, 255 - rise};
    }
}

}  // namespace

SamplePicture sample_gradient() {
    constexpr int kWidth = 500, kHeight = 244, kGreyBand = 44;
    SamplePicture picture = blank("gradient.png", kWidth, kHeight);
    const int colour_rows = kHeight - kGreyBand;
    for (int y = 0; y < colour_rows; ++y) {
        // Top half: the hue washed towards white; bottom half: towards black.
        const int half = colour_rows / 2;
        for (int x = 0; x < kWidth; ++x) {
            // Dividing by kWidth rather than kWidth - 1 keeps the hue below 1536: the last column,
            // 499, gives 1532, a red just short of where the wheel began.
            const std::array<int, 3> pure = hue(x * 1536 / kWidth);
            std::array<int, 3> rgb{};
            for (int c = 0; c < 3; ++c) {
                // With 200 colour rows, half is 100. A channel of 0 starts at 255 in row 0, is 128
                // in row 50 and 3 in row 99; a channel of 255 is 252 in row 100 and reaches 0 in
                // row 199. Multiplying before dividing keeps the steps fine.
                rgb[c] = y < half ? 255 - (255 - pure[c]) * y / half
                                  : pure[c] * (colour_rows - 1 - y) / (colour_rows - half);
            }
            put(picture, x, y, rgb);
        }
    }
    for (int y = colour_rows; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            // Here the divisor is kWidth - 1, so the band reaches both ends exactly: 0 at x = 0
            // and 255 at x = 499.
            const int grey = x * 255 / (kWidth - 1);
            put(picture, x, y, {grey, grey, grey});
        }
    }
    return picture;
}

SamplePicture sample_chart() {
    constexpr int kWidth = 400, kHeight = 300;
    constexpr int kLeft = 40, kBottom = 260, kTop = 20, kRight = 380;
    SamplePicture picture = blank("chart.png", kWidth, kHeight);
    // x1 and y1 are exclusive, so neighbouring areas can share a coordinate without overlapping.
    const auto fill = [&](int x0, int y0, int x1, int y1, std::array<int, 3> rgb) {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) put(picture, x, y, rgb);
    };
    // Grid lines every 40 units, light grey.
    for (int y = kBottom - 40; y > kTop; y -= 40) fill(kLeft, y, kRight, y + 1, {190, 190, 190});
    // Bars: black and red in turn, with a thin dark-red outline on the red ones.
    constexpr std::array<int, 7> kValues = {120, 180, 90, 220, 150, 200, 60};
    // 340 pixels over 7 bars give slots of 48, with 4 pixels left over at the right. Less a margin
    // of 8 on each side, a bar is 32 wide: the first covers x 48 to 79.
    const int slot = (kRight - kLeft) / static_cast<int>(kValues.size());
    for (std::size_t i = 0; i < kValues.size(); ++i) {
        const int x0 = kLeft + static_cast<int>(i) * slot + 8;
        const int x1 = x0 + slot - 16;
        // One unit is one pixel, and y grows downwards: 120 starts at row 140. A value above 240
        // would rise past kTop.
        const int y0 = kBottom - kValues[i];
        if (i % 2 == 0) {
            fill(x0, y0, x1, kBottom, {20, 20, 20});
        } else {
            fill(x0, y0, x1, kBottom, {150, 0, 0});
            // Inset on the left, top and right only, so the outline is open at the bottom, where
            // the axis closes it.
            fill(x0 + 3, y0 + 3, x1 - 3, kBottom, {230, 30, 30});
        }
    }
    // Axes.
    fill(kLeft - 3, kTop, kLeft, kBottom + 3, {0, 0, 0});
    // Lies in rows 260 to 262, just under the bars, which end before kBottom.
    fill(kLeft - 3, kBottom, kRight, kBottom + 3, {0, 0, 0});
    return picture;
}

SamplePicture sample_diagram() {
    constexpr int kWidth = 1000, kHeight = 488;
    SamplePicture picture = blank("diagram.png", kWidth, kHeight);
    const auto fill = [&](int x0, int y0, int x1, int y1, std::array<int, 3> rgb) {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) put(picture, x, y, rgb);
    };
    // A line `w` pixels wide from (x0, y0) to (x1, y1), by steps along its longer axis.
    const auto line = [&](int x0, int y0, int x1, int y1, int w, std::array<int, 3> rgb) {
        // One step per pixel of the longer axis leaves no gaps. From (420, 150) to (520, 300)
        // there are 150 steps, and step 75 is at (470, 225). A line of no length has 0 steps,
        // still paints one square, and needs the max(1, ...) below to avoid dividing by zero.
        const int steps = std::max(std::abs(x1 - x0), std::abs(y1 - y0));
        for (int i = 0; i <= steps; ++i) {
            const int x = x0 + (x1 - x0) * i / std::max(1, steps);
            const int y = y0 + (y1 - y0) * i / std::max(1, steps);
            // The square grows right and down from the point, so a line also runs w - 1 pixels
            // past its end.
            fill(x, y, x + w, y + w, rgb);
        }
    };
    // The outline is drawn inwards from the exclusive corners and the inside is left as it was.
    const auto box = [&](int x0, int y0, int x1, int y1, int w, std::array<int, 3> rgb) {
        fill(x0, y0, x1, y0 + w, rgb);
        fill(x0, y1 - w, x1, y1, rgb);
        fill(x0, y0, x0 + w, y1, rgb);
        fill(x1 - w, y0, x1, y1, rgb);
    };
    constexpr std::array<int, 3> kInk = {40, 40, 40};
    constexpr std::array<int, 3> kRed = {200, 40, 40};
    // A memory map: a column of regions, 2 px outlines, one region in red.
    for (int i = 0; i < 6; ++i) box(20, 20 + 70 * i, 180, 92 + 70 * i, 2, i == 3 ? kRed : kInk);
    // A class diagram: boxes of 1 to 3 px with a title rule, connectors
    // straight and slanted.
    const std::array<std::array<int, 5>, 4> classes = {
        {{240, 30, 420, 150, 1}, {520, 30, 700, 150, 2}, {240, 300, 420, 450, 3}, {520, 300, 700, 450, 1}}};
    for (const auto& [x0, y0, x1, y1, w] : classes) {
        box(x0, y0, x1, y1, w, kInk);
        fill(x0, y0 + 30, x1, y0 + 30 + w, kInk);
        // Three bars stand for text, 2 pixels high and 70, 95 and 120 long; the lowest ends 92
        // below the box's top, inside the shortest box's 120.
        for (int row = 0; row < 3; ++row) fill(x0 + 12, y0 + 46 + 22 * row, x0 + 12 + 70 + 25 * row, y0 + 48 + 22 * row, kInk);
    }
    line(420, 90, 520, 90, 2, kInk);
    line(330, 150, 330, 300, 1, kInk);
    line(420, 150, 520, 300, 2, kInk);
    line(610, 150, 610, 300, 3, kRed);
    // A box plot: axes, ticks, whiskers, boxes with their medians.
    line(760, 20, 760, 440, 2, kInk);
    line(760, 440, 980, 440, 2, kInk);
    for (int y = 60; y <= 420; y += 40) line(752, y, 760, y, 1, kInk);
    for (int i = 0; i < 3; ++i) {
        const int x = 790 + 65 * i;
        // Smaller y is higher on the picture, so high < q3 < q1 < low must hold for each i. At i =
        // 2 they are 180, 220, 250 and 300.
        const int low = 380 - 40 * i, high = 120 + 30 * i, q1 = 320 - 35 * i, q3 = 200 + 10 * i;
        line(x + 20, high, x + 20, q3, 1, kInk);
        line(x + 20, q1, x + 20, low, 1, kInk);
        line(x + 8, high, x + 32, high, 2, kInk);
        line(x + 8, low, x + 32, low, 2, kInk);
        box(x, q3, x + 41, q1, 2, kInk);
        // Drawn after the box so that the red crosses its outline; for the first box the median is
        // at row 260.
        line(x, (q1 + q3) / 2, x + 40, (q1 + q3) / 2, 3, kRed);
        line(x + 20, 440, x + 20, 448, 1, kInk);
    }
    return picture;
}

std::vector<SamplePicture> sample_pictures() { return {sample_gradient(), sample_chart(), sample_diagram()}; }

}  // namespace epd_pictures
