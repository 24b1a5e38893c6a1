// The glass as the two frame images the driver's full-frame transfers take,
// laid out as the stored image arrays are: glass column x is stored row x,
// glass line y is bit y of that row (most significant bit of the row's first
// byte first), a set bit is white. The black image has its bit cleared where
// the glass is black, the red image where it is red; the bits past line 121
// are set in both.
#pragma once

#include <array>
#include <cstdint>

#include "picture_to_inks.h"

namespace epd_pictures {

inline constexpr int kPlaneRowBytes = 16;
inline constexpr int kPlaneBytes = kGlassWidth * kPlaneRowBytes;

struct PanelPlanes {
    std::array<std::uint8_t, kPlaneBytes> black;
    std::array<std::uint8_t, kPlaneBytes> red;
};

// `glass` is 250 x 122.
PanelPlanes panel_planes(const InkPicture& glass);

}  // namespace epd_pictures
