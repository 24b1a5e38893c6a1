// Error diffusion keeps the picture's luminance and a flat ink, mixes red into
// a dark red, and Atkinson's leaves near white and near black clean.
#include <gtest/gtest.h>

#include <cstdint>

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
using inks_test::kOpaqueRed;
using inks_test::make_picture;
using inks_test::count;
using inks_test::luminance;
using inks_test::mean_luminance;

TEST(ErrorDiffusion, KeepsTheMeanLuminanceOfAFlatGrey) {
    // The greys run from dark to light, and each picture has the glass's own size, so no border
    // takes part in the mean.
    for (const std::uint8_t grey : {32, 64, 128, 192, 230}) {
        const RgbaPicture flat = make_picture(kGlassWidth, kGlassHeight, [&](int, int) {
            return Rgba{grey, grey, grey, 255};
        });
        const InkPicture glass = epd_pictures::picture_to_inks(flat, {0, Fit::Contain, Dither::Diffusion});
        double sum = 0;
        for (const Ink ink : glass.inks) sum += luminance(ink);
        const double mean = sum / static_cast<double>(glass.inks.size());
        // The comparison is made in linear light, where sRGB 128 is about 0.216 and not 0.5, so
        // roughly a fifth of the full luminance is expected.
        const double want = epd_pictures::srgb_to_linear(grey);
        // The tolerance is relative plus a small constant. Grey 128 may miss by about 0.0085,
        // while grey 32, whose linear level is only about 0.014, gets most of its 0.0024 from the
        // constant.
        EXPECT_NEAR(mean, want, 0.03 * want + 0.002) << "grey " << int(grey);
        EXPECT_EQ(count(glass, Ink::Red), 0) << "grey " << int(grey);
        // Without diffusion the same grey is one ink all over.
        const InkPicture nearest = epd_pictures::picture_to_inks(flat, {0, Fit::Contain, Dither::None});
        // Either ink passes, because which one is nearest depends on the grey; what matters is
        // that one of them fills the whole glass.
        EXPECT_TRUE(count(nearest, Ink::White) == kGlassWidth * kGlassHeight ||
                    count(nearest, Ink::Black) == kGlassWidth * kGlassHeight);
    }
}

TEST(ErrorDiffusion, KeepsAFlatInkAndMixesRedIntoADarkRed) {
    const epd_pictures::ShowSettings diffusion{0, Fit::Contain, Dither::Diffusion};
    // One column narrower than the glass: the exact count below shows that the picture is not
    // stretched and that no red spills into the spare column.
    const RgbaPicture red = make_picture(kGlassWidth - 1, kGlassHeight, [](int, int) { return kOpaqueRed; });
    EXPECT_EQ(count(epd_pictures::picture_to_inks(red, diffusion), Ink::Red), (kGlassWidth - 1) * kGlassHeight);

    // Dark red between black and red: both inks, red about as often as the
    // red channel's linear level says, and no white.
    const RgbaPicture dark = make_picture(kGlassWidth, kGlassHeight, [](int, int) { return Rgba{188, 0, 0, 255}; });
    const InkPicture glass = epd_pictures::picture_to_inks(dark, diffusion);
    const double red_share = count(glass, Ink::Red) / double(kGlassWidth * kGlassHeight);
    // 188 is about 0.503 in linear light, so about half the pixels should be red.
    EXPECT_NEAR(red_share, epd_pictures::srgb_to_linear(188), 0.03);
    EXPECT_EQ(count(glass, Ink::White), 0);
}

TEST(OtherDithers, AtkinsonLeavesNearWhiteAndNearBlackClean) {
    for (const std::uint8_t grey : {12, 243}) {
        const RgbaPicture flat = make_picture(kGlassWidth, kGlassHeight, [&](int, int) { return Rgba{grey, grey, grey, 255}; });
        // Atkinson's method hands on only three quarters of each pixel's error, so in a flat tone
        // close to an ink the carried error levels off before it can tip a pixel over. Plain
        // diffusion hands on all of it, and the error builds up until a pixel flips.
        const InkPicture atkinson = epd_pictures::picture_to_inks(flat, {0, Fit::Contain, Dither::Atkinson});
        const InkPicture diffusion = epd_pictures::picture_to_inks(flat, {0, Fit::Contain, Dither::Diffusion});
        const Ink solid = grey < 128 ? Ink::Black : Ink::White;
        EXPECT_EQ(count(atkinson, solid), kGlassWidth * kGlassHeight) << int(grey);
        // Diffusion must leave some specks in the same picture, which shows that the tone is not
        // simply solid under every dither.
        EXPECT_LT(count(diffusion, solid), kGlassWidth * kGlassHeight) << int(grey);
    }
    // Mid greys are still mixed.
    const RgbaPicture mid = make_picture(kGlassWidth, kGlassHeight, [](int, int) { return Rgba{128, 128, 128, 255}; });
    const InkPicture glass = epd_pictures::picture_to_inks(mid, {0, Fit::Contain, Dither::Atkinson});
    // The margin is wider than for plain diffusion because the error Atkinson's method drops moves
    // the mean.
    EXPECT_NEAR(mean_luminance(glass), epd_pictures::srgb_to_linear(128), 0.05);
}

}  // namespace
