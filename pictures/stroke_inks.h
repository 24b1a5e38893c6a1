// The inks of graphics that keep their strokes when shrunk.
//
// Shrunk by area averaging, a line thinner than a glass pixel becomes a
// light tint of the background (a 2 px black line shrunk 7 times is 29%
// black, a light grey) and the nearest ink drops it. Here each pixel takes
// the nearest ink of its average, unless the darkest (or the lightest) of
// the source pixels under it has another ink: then that ink wins, as a
// hairline does in a type rasteriser's or a map renderer's reduction, so a
// feature of any thinness keeps a connected line of ink. A flat area's edge
// is not thickened: where a neighbour's average already has that ink and the
// feature does not go on through the pixel, it is the edge of one the glass
// draws beside the pixel, and the pixel keeps its average's ink. A background whose every pixel is near its own ink (a flat
// light grey, a JPEG's noise) has no such feature and stays as it is.
#pragma once

#include "picture_fit.h"
#include "picture_to_inks.h"

namespace epd_pictures {

// The fitted picture (its tone set on all three) to inks; with Inks::Bw
// each colour is first its luminance and only black and white are used.
InkPicture stroke_inks(const FittedPicture& fitted, Inks inks);

}  // namespace epd_pictures
