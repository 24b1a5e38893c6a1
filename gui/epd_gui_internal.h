// Helpers shared by the drawing library's sources.
#pragma once

#include <cstdint>

#include "epd_gui.h"

namespace epd_gui_internal {

// A coordinate reduced modulo 2^16.
constexpr std::uint16_t wrap(std::int64_t value) { return static_cast<std::uint16_t>(value); }

// The anchor test of points, rectangles, circles, characters and numbers:
// inclusive of the view's width and height, so an anchor just past the last
// pixel still draws its in-view part, clipped by Gui_SetPixel.
inline bool anchor_in_view(std::uint16_t x, std::uint16_t y) {
    return x <= Image.view_width && y <= Image.view_height;
}

}  // namespace epd_gui_internal
