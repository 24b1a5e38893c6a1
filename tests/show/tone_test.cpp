// The tone: the levels stretch the percentiles to black and white, and the
// contrast turns around mid grey.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "picture_to_inks.h"

namespace {

// --- tone ------------------------------------------------------------------

epd_pictures::LinearPicture linear_picture(std::vector<epd_pictures::LinearRgb> pixels, int width) {
    epd_pictures::LinearPicture p;
    p.width = width;
    p.height = static_cast<int>(pixels.size()) / width;
    p.pixels = std::move(pixels);
    p.content_width = p.width;
    p.content_height = p.height;
    return p;
}

TEST(Tone, LevelsStretchThePercentilesToBlackAndWhiteKeepingHue) {
    // 1000 greys from 0.1 to 0.5 in linear light, and a coloured pixel among them.
    std::vector<epd_pictures::LinearRgb> pixels;
    for (int i = 0; i < 1000; ++i) {
        const float v = 0.1f + 0.4f * i / 999;
        pixels.push_back({v, v, v});
    }
    pixels[500] = {0.4f, 0.3f, 0.2f};
    epd_pictures::LinearPicture picture = linear_picture(pixels, 100);
    epd_pictures::set_tone(picture, true, 0);
    // The 0.5th and 99.5th percentiles of the 1000: about the 5th and 995th
    // greys (the coloured pixel moves the ranks above it by one, a 0.001).
    const float low = 0.1f + 0.4f * 4 / 999, high = 0.1f + 0.4f * 995 / 999;
    const auto stretched = [&](float v) { return std::clamp((v - low) / (high - low), 0.0f, 1.0f); };
    for (const int i : {0, 4, 250, 750, 995, 999}) EXPECT_NEAR(picture.pixels[i][0], stretched(pixels[i][0]), 2e-3) << i;
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(picture.pixels[500][c], stretched(pixels[500][c]), 2e-3);

    // Padding around the content takes no part, and a flat picture keeps its tone.
    epd_pictures::LinearPicture padded = linear_picture(std::vector<epd_pictures::LinearRgb>(300, {1, 1, 1}), 30);
    padded.content_x = 10, padded.content_y = 2, padded.content_width = 10, padded.content_height = 6;
    for (int y = 2; y < 8; ++y) {
        for (int x = 10; x < 20; ++x) padded.pixels[static_cast<std::size_t>(y) * 30 + x] = {0.2f + 0.01f * x, 0.3f, 0.3f};
    }
    epd_pictures::set_tone(padded, true, 0);
    EXPECT_FLOAT_EQ(padded.pixels[2 * 30 + 10][0], 0.0f);
    EXPECT_FLOAT_EQ(padded.pixels[2 * 30 + 19][0], 1.0f);
    epd_pictures::LinearPicture flat = linear_picture(std::vector<epd_pictures::LinearRgb>(50, {0.3f, 0.3f, 0.3f}), 10);
    epd_pictures::set_tone(flat, true, 0);
    EXPECT_FLOAT_EQ(flat.pixels[7][1], 0.3f);
}

TEST(Tone, ContrastTurnsAroundMidGrey) {
    const std::uint8_t codes[] = {40, 100, 128, 160, 220};
    const auto run = [&](int contrast) {
        std::vector<epd_pictures::LinearRgb> pixels;
        for (const std::uint8_t c : codes) pixels.push_back({epd_pictures::srgb_to_linear(c), 0, 1});
        epd_pictures::LinearPicture picture = linear_picture(pixels, 5);
        epd_pictures::set_tone(picture, false, contrast);
        std::vector<int> out;
        for (const auto& p : picture.pixels) out.push_back(epd_pictures::linear_to_srgb(p[0]));
        return out;
    };
    EXPECT_EQ(run(0), (std::vector<int>{40, 100, 128, 160, 220}));
    EXPECT_EQ(run(-100), (std::vector<int>{128, 128, 128, 128, 128}));
    const std::vector<int> steepest = run(100);  // a hundred times as steep: nearly a threshold
    EXPECT_EQ(std::vector<int>({steepest[0], steepest[1], steepest[3], steepest[4]}), (std::vector<int>{0, 0, 255, 255}));
    const std::vector<int> half = run(50);  // twice as steep
    EXPECT_NEAR(half[1], 128 - 2 * 28, 2);
    EXPECT_NEAR(half[3], 128 + 2 * 32, 2);
    const std::vector<int> less = run(-50);  // half as steep
    EXPECT_NEAR(less[0], 128 - 44, 2);
    EXPECT_NEAR(less[4], 128 + 46, 2);
}

}  // namespace
