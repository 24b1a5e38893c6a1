// The inks' colours in linear light, for the dithers that weigh a pixel's
// error against the ink it got. The sRGB curve and the nearest ink in CIELAB
// (picture_to_inks.h) are defined beside them, in ink_colours.cpp.
#pragma once

#include <array>

#include "picture_to_inks.h"

namespace epd_pictures {

using InkColours = std::array<LinearRgb, kInkCount>;

LinearRgb ink_linear(Ink ink);

}  // namespace epd_pictures
