// Ordered dithering keeps a grey's mean and changes the glass only where the
// picture changed.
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
using inks_test::kOpaqueBlack;
using inks_test::make_picture;
using inks_test::count;
using inks_test::mean_luminance;

TEST(OtherDithers, OrderedKeepsTheMeanAndIsTheSameWhereThePictureIs) {
    const epd_pictures::ShowSettings ordered{0, Fit::Contain, Dither::Ordered};
    for (const std::uint8_t grey : {40, 128, 200}) {
        const RgbaPicture flat = make_picture(kGlassWidth, kGlassHeight, [&](int, int) { return Rgba{grey, grey, grey, 255}; });
        const InkPicture glass = epd_pictures::picture_to_inks(flat, ordered);
        // The margin is absolute: for grey 128, about 0.216 in linear light, the mean may lie
        // between 0.196 and 0.236.
        EXPECT_NEAR(mean_luminance(glass), epd_pictures::srgb_to_linear(grey), 0.02) << int(grey);
        EXPECT_EQ(count(glass, Ink::Red), 0) << int(grey);
    }
    // A dashboard whose one corner changed: the rest keeps every pixel.
    const auto scene = [](bool changed) {
        // Both versions come from one formula, so they differ only in the 40 by 30 corner that is
        // painted black.
        return make_picture(kGlassWidth, kGlassHeight, [=](int x, int y) -> Rgba {
            if (changed && x < 40 && y < 30) return kOpaqueBlack;
            // The level runs from 60 to 219 and so fits a byte; at x 10, y 20 it is 60 + 50 = 110.
            // Halving blue below gives a tint, so the test covers more than greys.
            const auto v = static_cast<std::uint8_t>(60 + (x + 2 * y) % 160);
            return {v, v, static_cast<std::uint8_t>(v / 2), 255};
        });
    };
    const InkPicture before = epd_pictures::picture_to_inks(scene(false), ordered);
    const InkPicture after = epd_pictures::picture_to_inks(scene(true), ordered);
    // The same pair under error diffusion serves as the contrast, since there a pixel's ink also
    // depends on error carried over from its neighbours.
    const InkPicture before_fs = epd_pictures::picture_to_inks(scene(false), {0, Fit::Contain, Dither::Diffusion});
    const InkPicture after_fs = epd_pictures::picture_to_inks(scene(true), {0, Fit::Contain, Dither::Diffusion});
    int ordered_changed = 0, diffusion_changed = 0;
    for (int y = 0; y < kGlassHeight; ++y) {
        for (int x = 0; x < kGlassWidth; ++x) {
            // The corner itself is meant to differ, so only pixels outside it are counted.
            if (x < 40 && y < 30) continue;
            ordered_changed += before.at(x, y) != after.at(x, y);
            diffusion_changed += before_fs.at(x, y) != after_fs.at(x, y);
        }
    }
    EXPECT_EQ(ordered_changed, 0);
    // The corner's changed error must spread into the rest under diffusion; otherwise the zero
    // above would say nothing about ordered dithering.
    EXPECT_GT(diffusion_changed, 100) << "the comparison shows nothing";
}

}  // namespace
