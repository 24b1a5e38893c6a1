// Helpers shared by the drawing library's sources.
#pragma once

#include <cstdint>

#include "epd_gui.h"

namespace epd_gui_internal {

// Bytes in a row of `width` pixels: width / 8, plus one for a partial byte.
constexpr std::uint16_t bytes_per_row(std::uint16_t width) {
    return static_cast<std::uint16_t>(width / 8u + (width % 8u != 0 ? 1u : 0u));
}
static_assert(bytes_per_row(122) == 16 && bytes_per_row(128) == 16 && bytes_per_row(8) == 1 && bytes_per_row(1) == 1 &&
              bytes_per_row(0) == 0);

// A coordinate reduced modulo 2^16.
constexpr std::uint16_t wrap(std::int64_t value) { return static_cast<std::uint16_t>(value); }

// The anchor test of points, rectangles, circles, characters and numbers:
// inclusive of the view's width and height, so an anchor just past the last
// pixel still draws its in-view part, clipped by Gui_SetPixel.
inline bool anchor_in_view(std::uint16_t x, std::uint16_t y) { return x <= Image.view_width && y <= Image.view_height; }

}  // namespace epd_gui_internal
