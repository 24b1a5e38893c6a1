// Picture to inks: every PNG format gives the same glass, the three-ink glass
// is kept pixel for pixel, turning and fitting put each part of a picture
// where it belongs, scaling works in linear light, the nearest ink is found in
// CIELAB, and error diffusion keeps the picture's luminance.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "panel_planes.h"
#include "picture_to_inks.h"
#include "png_maker.h"

namespace {

using epd_pictures::Dither;
using epd_pictures::Fit;
using epd_pictures::Ink;
using epd_pictures::InkPicture;
using epd_pictures::kGlassHeight;
using epd_pictures::kGlassWidth;
using epd_pictures::RgbaPicture;
using Rgba = std::array<std::uint8_t, 4>;

constexpr Rgba kOpaqueWhite = {255, 255, 255, 255};
constexpr Rgba kOpaqueBlack = {0, 0, 0, 255};
constexpr Rgba kOpaqueRed = {255, 0, 0, 255};
constexpr Rgba kClear = {0, 0, 0, 0};

RgbaPicture make_picture(int width, int height, const std::function<Rgba(int, int)>& colour) {
    RgbaPicture picture;
    picture.width = width;
    picture.height = height;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const Rgba c = colour(x, y);
            picture.rgba.insert(picture.rgba.end(), c.begin(), c.end());
        }
    }
    return picture;
}

Rgba rgba_of(Ink ink) {
    const epd_pictures::Rgb c = epd_pictures::ink_rgb(ink);
    return {c.red, c.green, c.blue, 255};
}

// A glass of scattered inks, the same in every run.
InkPicture scattered_glass(unsigned seed) {
    std::mt19937 random(seed);
    InkPicture glass = epd_pictures::white_glass();
    for (Ink& ink : glass.inks) ink = static_cast<Ink>(random() % 3);
    return glass;
}

int count(const InkPicture& picture, Ink ink) {
    return static_cast<int>(std::count(picture.inks.begin(), picture.inks.end(), ink));
}

// --- formats -------------------------------------------------------------

// Three inks and transparency in blocks, as far as the format can hold them:
// red becomes black in grey formats, transparency becomes white elsewhere.
Rgba format_sample(int x, int y, const png_test::PngFormat& format) {
    const int block = (x / 7 + 2 * (y / 5)) % 4;
    if (block == 3) return png_test::keeps_transparency(format) ? kClear : kOpaqueWhite;
    if (block == 2) return png_test::keeps_colour(format) ? kOpaqueRed : kOpaqueBlack;
    return block == 1 ? kOpaqueBlack : kOpaqueWhite;
}

std::string format_name(const testing::TestParamInfo<png_test::PngFormat>& info) {
    return std::string(info.param.name) + std::to_string(info.param.depth) +
           (info.param.interlaced ? "_interlaced" : "");
}

class EveryFormat : public testing::TestWithParam<png_test::PngFormat> {};

TEST_P(EveryFormat, GivesTheGlassOfTheSamePictureInRgba) {
    const png_test::PngFormat& format = GetParam();
    for (const auto& [width, height] : {std::pair{kGlassWidth, kGlassHeight}, std::pair{125, 61}, std::pair{1, 1}}) {
        const RgbaPicture reference =
            make_picture(width, height, [&](int x, int y) { return format_sample(x, y, format); });
        const std::vector<std::uint8_t> file = png_test::encode_png(reference, format);
        ASSERT_FALSE(file.empty()) << width << " x " << height;
        RgbaPicture decoded;
        std::string error;
        ASSERT_TRUE(epd_pictures::read_png(file, decoded, &error)) << error;
        for (const Dither dither : {Dither::Diffusion, Dither::None}) {
            const epd_pictures::ShowSettings settings{0, Fit::Contain, dither};
            EXPECT_EQ(epd_pictures::picture_to_inks(decoded, settings),
                      epd_pictures::picture_to_inks(reference, settings))
                << width << " x " << height << ", dither " << epd_pictures::dither_name(dither);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Png, EveryFormat, testing::ValuesIn(png_test::every_format()), format_name);

// --- the three-ink glass ---------------------------------------------------

TEST(InkGlass, IsShownPixelForPixelWhateverTheSettings) {
    const InkPicture glass = scattered_glass(7);
    const RgbaPicture picture =
        make_picture(kGlassWidth, kGlassHeight, [&](int x, int y) { return rgba_of(glass.at(x, y)); });
    for (const Fit fit : {Fit::Contain, Fit::Cover, Fit::Stretch}) {
        for (const Dither dither : {Dither::Diffusion, Dither::None}) {
            EXPECT_EQ(epd_pictures::picture_to_inks(picture, {0, fit, dither}), glass)
                << epd_pictures::fit_name(fit) << ", " << epd_pictures::dither_name(dither);
        }
    }
}

TEST(InkGlass, TurnedIntoPlaceIsShownPixelForPixel) {
    const InkPicture glass = scattered_glass(11);
    // Each picture, turned clockwise by its rotation, is the glass.
    struct Case {
        int rotation;
        int width, height;
        std::function<std::pair<int, int>(int, int)> glass_point;  // picture (x, y) -> glass (x, y)
    };
    const Case cases[] = {
        {90, kGlassHeight, kGlassWidth,
         [](int x, int y) {
             return std::pair{kGlassWidth - 1 - y, x};
         }},
        {180, kGlassWidth, kGlassHeight,
         [](int x, int y) {
             return std::pair{kGlassWidth - 1 - x, kGlassHeight - 1 - y};
         }},
        {270, kGlassHeight, kGlassWidth,
         [](int x, int y) {
             return std::pair{y, kGlassHeight - 1 - x};
         }},
    };
    for (const Case& c : cases) {
        const RgbaPicture picture = make_picture(c.width, c.height, [&](int x, int y) {
            const auto [gx, gy] = c.glass_point(x, y);
            return rgba_of(glass.at(gx, gy));
        });
        EXPECT_EQ(epd_pictures::picture_to_inks(picture, {c.rotation, Fit::Contain, Dither::Diffusion}), glass)
            << c.rotation;
    }
}

TEST(InkGlass, TransparentPixelsAreWhiteAndAnyOtherColourIsNotAnInkGlass) {
    const RgbaPicture clear = make_picture(kGlassWidth, kGlassHeight, [](int x, int) {
        return x < 100 ? kClear : Rgba{0, 0, 0, 255};
    });
    InkPicture glass;
    ASSERT_TRUE(epd_pictures::as_ink_glass(clear, 0, glass));
    EXPECT_EQ(glass.at(10, 10), Ink::White);
    EXPECT_EQ(glass.at(200, 10), Ink::Black);

    for (const Rgba off : {Rgba{254, 0, 0, 255}, Rgba{0, 0, 0, 254}, Rgba{255, 255, 255, 1}}) {
        RgbaPicture picture =
            make_picture(kGlassWidth, kGlassHeight, [&](int x, int y) { return x == 3 && y == 4 ? off : kOpaqueRed; });
        InkPicture untouched;
        EXPECT_FALSE(epd_pictures::as_ink_glass(picture, 0, untouched));
        EXPECT_EQ(untouched.width, 0);
    }
    // The size counts after the turn.
    EXPECT_FALSE(epd_pictures::as_ink_glass(clear, 90, glass));
}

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

constexpr Ink W = Ink::White, B = Ink::Black, R = Ink::Red;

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

// --- inks --------------------------------------------------------------------

TEST(NearestInk, IsNearestInCielab) {
    struct Case {
        std::array<std::uint8_t, 3> srgb;
        Ink ink;
    };
    const Case cases[] = {
        {{255, 255, 255}, W}, {{0, 0, 0}, B},     {{255, 0, 0}, R},     {{200, 0, 0}, R},
        {{128, 0, 0}, R},     {{60, 0, 0}, B},    {{255, 128, 0}, R},   {{255, 200, 200}, W},
        {{0, 0, 255}, B},     {{255, 255, 0}, W}, {{128, 128, 128}, W}, {{100, 100, 100}, B},
    };
    for (const Case& c : cases) {
        const epd_pictures::LinearRgb linear = {epd_pictures::srgb_to_linear(c.srgb[0]),
                                                epd_pictures::srgb_to_linear(c.srgb[1]),
                                                epd_pictures::srgb_to_linear(c.srgb[2])};
        EXPECT_EQ(epd_pictures::nearest_ink(linear), c.ink)
            << int(c.srgb[0]) << ", " << int(c.srgb[1]) << ", " << int(c.srgb[2]);
    }
}

// Luminance of each ink in linear light.
double luminance(Ink ink) {
    const epd_pictures::Rgb c = epd_pictures::ink_rgb(ink);
    return 0.2126 * epd_pictures::srgb_to_linear(c.red) + 0.7152 * epd_pictures::srgb_to_linear(c.green) +
           0.0722 * epd_pictures::srgb_to_linear(c.blue);
}

TEST(ErrorDiffusion, KeepsTheMeanLuminanceOfAFlatGrey) {
    for (const std::uint8_t grey : {32, 64, 128, 192, 230}) {
        const RgbaPicture flat = make_picture(kGlassWidth, kGlassHeight, [&](int, int) {
            return Rgba{grey, grey, grey, 255};
        });
        const InkPicture glass = epd_pictures::picture_to_inks(flat, {0, Fit::Contain, Dither::Diffusion});
        double sum = 0;
        for (const Ink ink : glass.inks) sum += luminance(ink);
        const double mean = sum / static_cast<double>(glass.inks.size());
        const double want = epd_pictures::srgb_to_linear(grey);
        EXPECT_NEAR(mean, want, 0.03 * want + 0.002) << "grey " << int(grey);
        EXPECT_EQ(count(glass, Ink::Red), 0) << "grey " << int(grey);
        // Without diffusion the same grey is one ink all over.
        const InkPicture nearest = epd_pictures::picture_to_inks(flat, {0, Fit::Contain, Dither::None});
        EXPECT_TRUE(count(nearest, Ink::White) == kGlassWidth * kGlassHeight ||
                    count(nearest, Ink::Black) == kGlassWidth * kGlassHeight);
    }
}

TEST(ErrorDiffusion, KeepsAFlatInkAndMixesRedIntoADarkRed) {
    const epd_pictures::ShowSettings diffusion{0, Fit::Contain, Dither::Diffusion};
    const RgbaPicture red = make_picture(kGlassWidth - 1, kGlassHeight, [](int, int) { return kOpaqueRed; });
    EXPECT_EQ(count(epd_pictures::picture_to_inks(red, diffusion), Ink::Red), (kGlassWidth - 1) * kGlassHeight);

    // Dark red between black and red: both inks, red about as often as the
    // red channel's linear level says, and no white.
    const RgbaPicture dark = make_picture(kGlassWidth, kGlassHeight, [](int, int) { return Rgba{188, 0, 0, 255}; });
    const InkPicture glass = epd_pictures::picture_to_inks(dark, diffusion);
    const double red_share = count(glass, Ink::Red) / double(kGlassWidth * kGlassHeight);
    EXPECT_NEAR(red_share, epd_pictures::srgb_to_linear(188), 0.03);
    EXPECT_EQ(count(glass, Ink::White), 0);
}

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

// --- the auto choice, the other dithers, black and white only ---------------

// A screenshot: white, a grey title bar, dark lines of "text" and a button.
RgbaPicture screenshot_like() {
    return make_picture(320, 200, [](int x, int y) -> Rgba {
        if (y < 24) return {0xD8, 0xD8, 0xD8, 255};
        if (y % 16 < 9 && y > 40 && (x * 7 + y) % 11 < 6 && x > 10 && x < 300) return {30, 30, 40, 255};
        if (y > 160 && x > 220 && x < 300) return {40, 90, 200, 255};
        return kOpaqueWhite;
    });
}

// A chart: white, black axes, bars in red and in a grey.
RgbaPicture chart_like() {
    return make_picture(400, 300, [](int x, int y) -> Rgba {
        if (x == 20 || y == 280) return kOpaqueBlack;
        const int bar = (x - 30) / 40;
        if (x > 30 && (x - 30) % 40 < 28 && y < 280 && y > 280 - 30 * (bar + 1)) return bar % 2 ? kOpaqueRed : Rgba{120, 120, 120, 255};
        return kOpaqueWhite;
    });
}

// A photo: smooth colour over the picture, and grain.
RgbaPicture photo_like() {
    std::mt19937 random(7);
    return make_picture(300, 200, [&](int x, int y) -> Rgba {
        const int grain = static_cast<int>(random() % 25) - 12;
        const auto at = [&](int v) { return static_cast<std::uint8_t>(std::clamp(v + grain, 0, 255)); };
        return {at(60 + x / 2), at(90 + y / 2), at(200 - (x + y) / 4), 255};
    });
}

TEST(AutoChoice, GraphicsKeepTheirStrokesWithLevelsPhotosGetDiffusion) {
    struct Case {
        const char* name;
        RgbaPicture picture;
        epd_pictures::PictureKind kind;
        const char* says;
    };
    const Case cases[] = {
        {"screenshot", screenshot_like(), epd_pictures::PictureKind::Graphics, "graphics: strokes kept, levels auto"},
        {"chart", chart_like(), epd_pictures::PictureKind::Graphics, "graphics: strokes kept, levels auto"},
        {"photo", photo_like(), epd_pictures::PictureKind::Photo, "photo: diffusion"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(epd_pictures::classify(c.picture), c.kind) << c.name;
        epd_pictures::InkChoice choice;
        const InkPicture glass = epd_pictures::picture_to_inks(c.picture, {}, &choice);
        EXPECT_EQ(epd_pictures::choice_text(choice, false), c.says) << c.name;
        const bool graphics = c.kind == epd_pictures::PictureKind::Graphics;
        // A photo's default is the diffusion of --dither diffusion, pixel for pixel.
        const InkPicture diffused =
            epd_pictures::picture_to_inks(c.picture, {0, Fit::Contain, Dither::Diffusion}, &choice);
        EXPECT_EQ(glass == diffused, !graphics) << c.name;
        EXPECT_FALSE(choice.levels) << c.name << ": levels stretched for an explicit dither";
        EXPECT_EQ(epd_pictures::choice_text(choice, true), "dither diffusion") << c.name;
        if (graphics) {
            // Solid strokes: each pixel the nearest ink of the stretched
            // picture, but for the thin dark features it gives ink, which
            // were white (the screenshot's lines of "text", stripes thinner
            // than a glass pixel, among them).
            epd_pictures::LinearPicture fitted =
                epd_pictures::fit_picture(c.picture, 0, Fit::Contain, kGlassWidth, kGlassHeight);
            epd_pictures::set_tone(fitted, true, 0);
            const InkPicture nearest = epd_pictures::to_inks(fitted, Dither::None);
            int kept = 0;
            for (std::size_t i = 0; i < glass.inks.size(); ++i) {
                if (glass.inks[i] == nearest.inks[i]) continue;
                EXPECT_EQ(nearest.inks[i], Ink::White) << c.name << " pixel " << i;
                ++kept;
            }
            EXPECT_GT(kept, 0) << c.name;
        }
    }
}

double mean_luminance(const InkPicture& glass) {
    double sum = 0;
    for (const Ink ink : glass.inks) sum += luminance(ink);
    return sum / static_cast<double>(glass.inks.size());
}

TEST(OtherDithers, OrderedKeepsTheMeanAndIsTheSameWhereThePictureIs) {
    const epd_pictures::ShowSettings ordered{0, Fit::Contain, Dither::Ordered};
    for (const std::uint8_t grey : {40, 128, 200}) {
        const RgbaPicture flat = make_picture(kGlassWidth, kGlassHeight, [&](int, int) { return Rgba{grey, grey, grey, 255}; });
        const InkPicture glass = epd_pictures::picture_to_inks(flat, ordered);
        EXPECT_NEAR(mean_luminance(glass), epd_pictures::srgb_to_linear(grey), 0.02) << int(grey);
        EXPECT_EQ(count(glass, Ink::Red), 0) << int(grey);
    }
    // A dashboard whose one corner changed: the rest keeps every pixel.
    const auto scene = [](bool changed) {
        return make_picture(kGlassWidth, kGlassHeight, [=](int x, int y) -> Rgba {
            if (changed && x < 40 && y < 30) return kOpaqueBlack;
            const auto v = static_cast<std::uint8_t>(60 + (x + 2 * y) % 160);
            return {v, v, static_cast<std::uint8_t>(v / 2), 255};
        });
    };
    const InkPicture before = epd_pictures::picture_to_inks(scene(false), ordered);
    const InkPicture after = epd_pictures::picture_to_inks(scene(true), ordered);
    const InkPicture before_fs = epd_pictures::picture_to_inks(scene(false), {0, Fit::Contain, Dither::Diffusion});
    const InkPicture after_fs = epd_pictures::picture_to_inks(scene(true), {0, Fit::Contain, Dither::Diffusion});
    int ordered_changed = 0, diffusion_changed = 0;
    for (int y = 0; y < kGlassHeight; ++y) {
        for (int x = 0; x < kGlassWidth; ++x) {
            if (x < 40 && y < 30) continue;
            ordered_changed += before.at(x, y) != after.at(x, y);
            diffusion_changed += before_fs.at(x, y) != after_fs.at(x, y);
        }
    }
    EXPECT_EQ(ordered_changed, 0);
    EXPECT_GT(diffusion_changed, 100) << "the comparison shows nothing";
}

TEST(OtherDithers, AtkinsonLeavesNearWhiteAndNearBlackClean) {
    for (const std::uint8_t grey : {12, 243}) {
        const RgbaPicture flat = make_picture(kGlassWidth, kGlassHeight, [&](int, int) { return Rgba{grey, grey, grey, 255}; });
        const InkPicture atkinson = epd_pictures::picture_to_inks(flat, {0, Fit::Contain, Dither::Atkinson});
        const InkPicture diffusion = epd_pictures::picture_to_inks(flat, {0, Fit::Contain, Dither::Diffusion});
        const Ink solid = grey < 128 ? Ink::Black : Ink::White;
        EXPECT_EQ(count(atkinson, solid), kGlassWidth * kGlassHeight) << int(grey);
        EXPECT_LT(count(diffusion, solid), kGlassWidth * kGlassHeight) << int(grey);
    }
    // Mid greys are still mixed.
    const RgbaPicture mid = make_picture(kGlassWidth, kGlassHeight, [](int, int) { return Rgba{128, 128, 128, 255}; });
    const InkPicture glass = epd_pictures::picture_to_inks(mid, {0, Fit::Contain, Dither::Atkinson});
    EXPECT_NEAR(mean_luminance(glass), epd_pictures::srgb_to_linear(128), 0.05);
}

TEST(BlackAndWhiteOnly, NoDitherPutsRedOnTheGlassAndTheRedPlaneStaysWhite) {
    const RgbaPicture pictures[] = {photo_like(), chart_like(),
                                    make_picture(100, 50, [](int, int) { return kOpaqueRed; }),
                                    make_picture(kGlassWidth, kGlassHeight, [](int x, int y) { return rgba_of(static_cast<Ink>((x + y) % 3)); })};
    for (const RgbaPicture& picture : pictures) {
        for (const Dither dither : {Dither::Auto, Dither::Diffusion, Dither::Atkinson, Dither::Ordered, Dither::None}) {
            epd_pictures::ShowSettings settings;
            settings.dither = dither;
            settings.inks = epd_pictures::Inks::Bw;
            const InkPicture glass = epd_pictures::picture_to_inks(picture, settings);
            EXPECT_EQ(count(glass, Ink::Red), 0)
                << picture.width << " x " << picture.height << ", " << epd_pictures::dither_name(dither);
            if (&picture != &pictures[2]) {  // pure red is lighter than mid grey: white
                EXPECT_GT(count(glass, Ink::Black), 0) << picture.width << ", " << epd_pictures::dither_name(dither);
            }
            const epd_pictures::PanelPlanes planes = epd_pictures::panel_planes(glass);
            EXPECT_TRUE(std::all_of(planes.red.begin(), planes.red.end(), [](std::uint8_t b) { return b == 0xFF; }));
        }
    }
    // With the three inks the same pictures do use red.
    EXPECT_GT(count(epd_pictures::picture_to_inks(chart_like(), {}), Ink::Red), 0);
    // A grey keeps its mean in black and white.
    const RgbaPicture grey = make_picture(kGlassWidth, kGlassHeight, [](int, int) { return Rgba{150, 150, 150, 255}; });
    epd_pictures::ShowSettings settings{0, Fit::Contain, Dither::Diffusion};
    settings.inks = epd_pictures::Inks::Bw;
    EXPECT_NEAR(mean_luminance(epd_pictures::picture_to_inks(grey, settings)), epd_pictures::srgb_to_linear(150), 0.01);
}

// --- frame images ------------------------------------------------------------

TEST(PanelPlanes, LayOutTheGlassAsTheImageArrays) {
    InkPicture glass = epd_pictures::white_glass();
    struct Case {
        int x, y;
        Ink ink;
        std::size_t byte;
        std::uint8_t bit;
    };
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
    for (const Case& c : cases) (c.ink == B ? black : red)[c.byte] &= static_cast<std::uint8_t>(~c.bit);
    EXPECT_EQ(planes.black, black);
    EXPECT_EQ(planes.red, red);
}

TEST(PanelPlanes, AllBlackLeavesThePaddingWhite) {
    InkPicture glass = epd_pictures::white_glass();
    std::fill(glass.inks.begin(), glass.inks.end(), Ink::Black);
    const epd_pictures::PanelPlanes planes = epd_pictures::panel_planes(glass);
    for (int row = 0; row < kGlassWidth; ++row) {
        for (int j = 0; j < 15; ++j) ASSERT_EQ(planes.black[static_cast<std::size_t>(16 * row + j)], 0x00);
        ASSERT_EQ(planes.black[static_cast<std::size_t>(16 * row + 15)], 0x3F) << row;
    }
    EXPECT_TRUE(std::all_of(planes.red.begin(), planes.red.end(), [](std::uint8_t b) { return b == 0xFF; }));
}

}  // namespace
