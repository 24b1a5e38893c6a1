/*
 * Tells graphics from photos for a picture held whole, feeding its rows to ColourCensus; one
 * without pixels counts as a photo.
 */
#include "colour_census.h"

namespace epd_pictures {

PictureKind classify(const RgbaPicture& picture) {
    if (picture.width <= 0 || picture.height <= 0) return PictureKind::Photo;
    ColourCensus census(picture.width, picture.height);
    for (int y = 0; y < picture.height; ++y)
        census.add_row(y, picture.rgba.data() + 4 * static_cast<std::size_t>(y) * picture.width);
    return census.kind();
}

}  // namespace epd_pictures
