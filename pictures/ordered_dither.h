// Ordered dithering over the inks: an 8x8 Bayer pattern, so the same colour
// gives the same pixels in every picture.
#pragma once

#include "ink_colours.h"
#include "picture_to_inks.h"

namespace epd_pictures {

// Every pixel of `picture` to an ink in `out` (its size already the
// picture's), with `ink_colours` the inks in linear light.
void ordered_inks(const LinearPicture& picture, Inks allowed, const InkColours& ink_colours, InkPicture& out);

}  // namespace epd_pictures
