// Error diffusion over the inks, in linear light: Floyd-Steinberg
// (serpentine) and Atkinson.
#pragma once

#include "ink_colours.h"
#include "picture_to_inks.h"

namespace epd_pictures {

// Every pixel of `picture` to an ink in `out` (its size already the
// picture's) by `dither`, Dither::Atkinson or else Floyd-Steinberg, with
// `ink_colours` the inks in linear light.
void diffuse_inks(const LinearPicture& picture, Dither dither, Inks allowed, const InkColours& ink_colours,
                  InkPicture& out);

}  // namespace epd_pictures
