// The inks' colours: the nearest ink is found in CIELAB.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "picture_makers.h"

namespace {

using epd_pictures::Ink;
using inks_test::W;
using inks_test::B;
using inks_test::R;

// --- inks --------------------------------------------------------------------

TEST(NearestInk, IsNearestInCielab) {
    struct Case {
        std::array<std::uint8_t, 3> srgb;
        Ink ink;
    };
    // The greys part near the middle of CIELAB lightness: 128 has L* of about 54 and goes to
    // white, 100 has about 42 and goes to black. In linear light both lie well below one half
    // (0.216 and 0.127), so a nearest match made there would turn both black.
    const Case cases[] = {
        {{255, 255, 255}, W}, {{0, 0, 0}, B},     {{255, 0, 0}, R},     {{200, 0, 0}, R},
        {{128, 0, 0}, R},     {{60, 0, 0}, B},    {{255, 128, 0}, R},   {{255, 200, 200}, W},
        {{0, 0, 255}, B},     {{255, 255, 0}, W}, {{128, 128, 128}, W}, {{100, 100, 100}, B},
    };
    for (const Case& c : cases) {
        // The table holds sRGB bytes, so each channel is made linear before the search.
        const epd_pictures::LinearRgb linear = {epd_pictures::srgb_to_linear(c.srgb[0]),
                                                epd_pictures::srgb_to_linear(c.srgb[1]),
                                                epd_pictures::srgb_to_linear(c.srgb[2])};
        EXPECT_EQ(epd_pictures::nearest_ink(linear), c.ink)
            << int(c.srgb[0]) << ", " << int(c.srgb[1]) << ", " << int(c.srgb[2]);
    }
}

}  // namespace
