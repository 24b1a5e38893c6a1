// Turning and fitting: each part of a picture goes where it belongs, down to
// one pixel, and scaling works in linear light.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "picture_makers.h"

namespace {

using epd_pictures::Dither;
using epd_pictures::Fit;
using epd_pictures::Ink;
using epd_pictures::InkPicture;
using epd_pictures::kGlassHeight;
using epd_pictures::kGlassWidth;
using epd_pictures::RgbaPicture;
using inks_test::Rgba;
using inks_test::kOpaqueWhite;
using inks_test::kOpaqueBlack;
using inks_test::kOpaqueRed;
using inks_test::kClear;
using inks_test::make_picture;
using inks_test::count;
using inks_test::W;
using inks_test::B;
using inks_test::R;

// --- turning and fitting -------------------------------------------------

// 50 x 61: a white band over the top 10 rows, black on the left half below
// it, red on the right half. Narrower than the glass, so every fit differs.
RgbaPicture banded() {
    return make_picture(50, 61, [](int x, int y) {
        return y < 10 ? kOpaqueWhite : x < 25 ? kOpaqueBlack : kOpaqueRed;
    });
}

struct Probe {
    int x, y;
    Ink ink;
};

struct FitCase {
    const char* name;
    int rotation;
    Fit fit;
    std::vector<Probe> probes;
    int white;  // white pixels on the glass, or -1 to skip
    friend void PrintTo(const FitCase& c, std::ostream* os) { *os << c.name; }
};

class TurnAndFit : public testing::TestWithParam<FitCase> {};

TEST_P(TurnAndFit, PutsEachPartWhereItBelongs) {
    const FitCase& c = GetParam();
    const InkPicture glass = epd_pictures::picture_to_inks(banded(), {c.rotation, c.fit, Dither::None});
    ASSERT_EQ(glass.width, kGlassWidth);
    ASSERT_EQ(glass.height, kGlassHeight);
    for (const Probe& p : c.probes) {
        EXPECT_EQ(glass.at(p.x, p.y), p.ink) << "glass (" << p.x << ", " << p.y << ")";
    }
    if (c.white >= 0) {
        EXPECT_EQ(count(glass, Ink::White), c.white);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Banded, TurnAndFit,
    testing::Values(
        // Scale 2: 100 x 122 in columns 75 to 174, white on both sides.
        FitCase{"contain",
                0,
                Fit::Contain,
                {{74, 60, W},
                 {75, 60, B},
                 {120, 60, B},
                 {130, 60, R},
                 {174, 60, R},
                 {175, 60, W},
                 {100, 5, W},
                 {100, 25, B}},
                -1},
        // Scale 5, the middle 24.4 rows kept: no band, no white at all.
        FitCase{"cover", 0, Fit::Cover, {{0, 0, B}, {120, 121, B}, {130, 0, R}, {249, 121, R}}, 0},
        // 5 across, 2 down: the band is the top 20 rows, full width.
        FitCase{"stretch", 0, Fit::Stretch, {{0, 18, W}, {249, 0, W}, {0, 21, B}, {100, 121, B}, {150, 21, R}}, -1},
        // Clockwise: the band on the right, black on top, red below; 61 x 50
        // at scale 2.44 is 149 x 122 in columns 50 to 198.
        FitCase{"contain_90",
                90,
                Fit::Contain,
                {{49, 60, W},
                 {50, 10, B},
                 {50, 110, R},
                 {150, 10, B},
                 {150, 110, R},
                 {190, 60, W},
                 {198, 60, W},
                 {199, 60, W}},
                -1},
        FitCase{"contain_180", 180, Fit::Contain, {{80, 116, W}, {80, 60, R}, {170, 60, B}, {170, 5, B}}, -1},
        // Counter-clockwise: the band on the left, red on top, black below.
        FitCase{"contain_270", 270, Fit::Contain, {{52, 60, W}, {100, 10, R}, {100, 110, B}, {200, 60, W}}, -1},
        // Turned 90 and covering: 61 wide fills 250 (scale 4.1), the band at
        // the right edge, the middle 29.8 rows kept of black over red.
        FitCase{"cover_90", 90, Fit::Cover, {{249, 60, W}, {100, 0, B}, {100, 121, R}}, -1}),
    [](const testing::TestParamInfo<FitCase>& info) { return std::string(info.param.name); });

struct ExtremeCase {
    const char* name;
    int width, height;
    Rgba colour;
    int first_x, last_x, first_y, last_y;  // the inked rectangle on the glass
    Ink ink;
    friend void PrintTo(const ExtremeCase& c, std::ostream* os) { *os << c.name; }
};

class ExtremeSizes : public testing::TestWithParam<ExtremeCase> {};

TEST_P(ExtremeSizes, ContainKeepsTheAspectDownToOnePixel) {
    const ExtremeCase& c = GetParam();
    const RgbaPicture picture = make_picture(c.width, c.height, [&](int, int) { return c.colour; });
    for (const Dither dither : {Dither::Diffusion, Dither::None}) {
        const InkPicture glass = epd_pictures::picture_to_inks(picture, {0, Fit::Contain, dither});
        int wrong = 0;
        for (int y = 0; y < kGlassHeight; ++y) {
            for (int x = 0; x < kGlassWidth; ++x) {
                const bool inside = x >= c.first_x && x <= c.last_x && y >= c.first_y && y <= c.last_y;
                wrong += glass.at(x, y) != (inside ? c.ink : Ink::White) ? 1 : 0;
            }
        }
        EXPECT_EQ(wrong, 0) << epd_pictures::dither_name(dither);
    }
}

INSTANTIATE_TEST_SUITE_P(Pictures, ExtremeSizes,
                         testing::Values(ExtremeCase{"one_red_pixel", 1, 1, kOpaqueRed, 64, 185, 0, 121, Ink::Red},
                                         ExtremeCase{"one_clear_pixel", 1, 1, kClear, 0, -1, 0, -1, Ink::White},
                                         ExtremeCase{"very_wide", 16384, 2, kOpaqueBlack, 0, 249, 60, 60, Ink::Black},
                                         ExtremeCase{"very_tall", 3, 16384, kOpaqueBlack, 124, 124, 0, 121,
                                                     Ink::Black}),
                         [](const testing::TestParamInfo<ExtremeCase>& info) { return std::string(info.param.name); });

// --- scaling in linear light -----------------------------------------------

// One row of sRGB greys scaled across to `width` by stretching, as linear values.
std::vector<float> scaled_row(const std::vector<std::uint8_t>& greys, int width) {
    const RgbaPicture row = make_picture(static_cast<int>(greys.size()), 1, [&](int x, int) {
        const std::uint8_t g = greys[static_cast<std::size_t>(x)];
        return Rgba{g, g, g, 255};
    });
    const epd_pictures::LinearPicture scaled = epd_pictures::fit_picture(row, 0, Fit::Stretch, width, 1);
    std::vector<float> values;
    for (int x = 0; x < width; ++x) values.push_back(scaled.at(x, 0)[1]);
    return values;
}

TEST(Scaling, ShrinkingAveragesTheAreaUnderEachPixelInLinearLight) {
    struct Case {
        std::vector<std::uint8_t> greys;
        int width;
        std::vector<float> linear;
    };
    const Case cases[] = {
        {{0, 255}, 1, {0.5f}},                   // not sRGB 128, which is 0.216
        {{0, 255, 0}, 2, {1 / 3.0f, 1 / 3.0f}},  // each covers one and a half pixels
        {{255, 255, 0, 0, 0, 0}, 3, {1, 0, 0}},
        {{255, 0, 0, 0, 0}, 2, {0.4f, 0}},
    };
    for (const Case& c : cases) {
        const std::vector<float> got = scaled_row(c.greys, c.width);
        for (std::size_t i = 0; i < c.linear.size(); ++i) EXPECT_NEAR(got[i], c.linear[i], 1e-5) << i;
    }
}

TEST(Scaling, EnlargingInterpolatesBetweenPixelCentres) {
    const std::vector<float> got = scaled_row({0, 255}, 4);
    const std::vector<float> want = {0, 0.25f, 0.75f, 1};
    for (std::size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-6) << i;
    // Same size: every pixel as it was.
    const std::vector<float> same = scaled_row({0, 128, 255}, 3);
    EXPECT_FLOAT_EQ(same[1], epd_pictures::srgb_to_linear(128));
}

TEST(Scaling, AlphaIsCompositedOntoWhiteInLinearLight) {
    const RgbaPicture half = make_picture(1, 1, [](int, int) { return Rgba{0, 0, 0, 51}; });
    const epd_pictures::LinearPicture out = epd_pictures::fit_picture(half, 0, Fit::Stretch, 1, 1);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(out.at(0, 0)[c], 0.8f, 1e-6);
}

TEST(Scaling, SrgbCurveRoundTrips) {
    for (int code = 0; code < 256; ++code) {
        EXPECT_EQ(epd_pictures::linear_to_srgb(epd_pictures::srgb_to_linear(static_cast<std::uint8_t>(code))), code);
    }
    EXPECT_NEAR(epd_pictures::srgb_to_linear(128), 0.2158f, 1e-4);
}

}  // namespace
