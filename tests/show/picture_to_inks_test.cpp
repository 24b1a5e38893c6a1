// Picture to inks: every PNG format gives the same glass, the three-ink glass
// is kept pixel for pixel, the auto choice tells graphics from photos, and
// black and white only puts no red on the glass.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "panel_planes.h"
#include "picture_makers.h"
#include "png_maker.h"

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
using inks_test::rgba_of;
using inks_test::count;
using inks_test::mean_luminance;
using inks_test::chart_like;
using inks_test::photo_like;

// A glass of scattered inks, the same in every run.
InkPicture scattered_glass(unsigned seed) {
    std::mt19937 random(seed);
    InkPicture glass = epd_pictures::white_glass();
    for (Ink& ink : glass.inks) ink = static_cast<Ink>(random() % 3);
    return glass;
}

// --- formats -------------------------------------------------------------

// Three inks and transparency in blocks, as far as the format can hold them:
// red becomes black in grey formats, transparency becomes white elsewhere.
Rgba format_sample(int x, int y, const png_test::PngFormat& format) {
    // Blocks are 7 pixels wide and 5 high, so their edges drift across the bytes of packed
    // formats. Along the top row x = 0, 7, 14 and 21 start blocks 0 to 3: white, black, red and
    // clear; at (0, 5) it is block 2 again, red.
    const int block = (x / 7 + 2 * (y / 5)) % 4;
    if (block == 3) return png_test::keeps_transparency(format) ? kClear : kOpaqueWhite;
    if (block == 2) return png_test::keeps_colour(format) ? kOpaqueRed : kOpaqueBlack;
    return block == 1 ? kOpaqueBlack : kOpaqueWhite;
}

// GoogleTest wants test names that are unique and made of letters, digits and underscores, hence
// the depth and the suffix: an interlaced palette of depth 2 becomes palette2_interlaced.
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

// --- the auto choice, black and white only ------------------------------------

// A screenshot: white, a grey title bar, dark lines of "text" and a button.
RgbaPicture screenshot_like() {
    return make_picture(320, 200, [](int x, int y) -> Rgba {
        if (y < 24) return {0xD8, 0xD8, 0xD8, 255};
        if (y % 16 < 9 && y > 40 && (x * 7 + y) % 11 < 6 && x > 10 && x < 300) return {30, 30, 40, 255};
        if (y > 160 && x > 220 && x < 300) return {40, 90, 200, 255};
        return kOpaqueWhite;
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

}  // namespace
