/*
 * Draws two sample pictures with integer arithmetic alone, so repeated runs give the same bytes.
 * Each starts as a white canvas from blank() and is then painted through put(), the gradient pixel
 * by pixel and the chart as filled rectangles. In the chart the order of painting matters, since a
 * later rectangle covers an earlier one.
 */
#include "sample_pictures.h"

#include <array>
#include <cstdint>

namespace epd_show {

namespace {

// Does no bounds check: x and y must lie inside the picture, and each channel in 0 to 255, as the
// cast would wrap it.
void put(SamplePicture& picture, int x, int y, std::array<int, 3> rgb) {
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
    // Within a sector one channel ramps while the other two hold at 0 or 255: h = 300 is sector 1
    // with rise 44, giving {211, 255, 0}.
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
            const std::array<int, 3> pure = hue(x * 1536 / kWidth);
            std::array<int, 3> rgb{};
            for (int c = 0; c < 3; ++c) {
                // With half = 100, a channel of 0 goes from 255 at y = 0 to 3 at y = 99; below
                // that, a channel of 255 goes from 252 at y = 100 to 0 at y = 199.
                rgb[c] = y < half ? 255 - (255 - pure[c]) * y / half
                                  : pure[c] * (colour_rows - 1 - y) / (colour_rows - half);
            }
            put(picture, x, y, rgb);
        }
    }
    for (int y = colour_rows; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            // Dividing by kWidth - 1 makes the last column exactly 255.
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
    const auto fill = [&](int x0, int y0, int x1, int y1, std::array<int, 3> rgb) {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) put(picture, x, y, rgb);
    };
    // Grid lines every 40 units, light grey.
    for (int y = kBottom - 40; y > kTop; y -= 40) fill(kLeft, y, kRight, y + 1, {190, 190, 190});
    // Bars: black and red in turn, with a thin dark-red outline on the red ones.
    constexpr std::array<int, 7> kValues = {120, 180, 90, 220, 150, 200, 60};
    // 340 / 7 gives slots of 48, so bars are 32 wide with 8 free on each side, and the last one
    // ends at x = 368, inside kRight.
    const int slot = (kRight - kLeft) / static_cast<int>(kValues.size());
    for (std::size_t i = 0; i < kValues.size(); ++i) {
        const int x0 = kLeft + static_cast<int>(i) * slot + 8;
        const int x1 = x0 + slot - 16;
        const int y0 = kBottom - kValues[i];
        if (i % 2 == 0) {
            fill(x0, y0, x1, kBottom, {20, 20, 20});
        } else {
            fill(x0, y0, x1, kBottom, {150, 0, 0});
            // The inset leaves 3 pixels of dark red at the left, top and right; the foot has no
            // outline.
            fill(x0 + 3, y0 + 3, x1 - 3, kBottom, {230, 30, 30});
        }
    }
    // Axes.
    fill(kLeft - 3, kTop, kLeft, kBottom + 3, {0, 0, 0});
    fill(kLeft - 3, kBottom, kRight, kBottom + 3, {0, 0, 0});
    return picture;
}

std::vector<SamplePicture> sample_pictures() { return {sample_gradient(), sample_chart()}; }

}  // namespace epd_show
