// The large pictures the epaper_show benchmarks decode: a 4000 x 3000 photo
// (smooth colour over the frame, grain, some detail), the size of a
// 12-megapixel phone photo, as a JPEG (quality 90, 4:2:0) and as a PNG.
#pragma once

#include <cstdint>
#include <vector>

#include "png_file.h"

namespace show_bench {

inline constexpr int kPhotoWidth = 4000;
inline constexpr int kPhotoHeight = 3000;

epd_pictures::RgbaPicture large_photo();
const std::vector<std::uint8_t>& large_photo_jpeg();
const std::vector<std::uint8_t>& large_photo_png();

}  // namespace show_bench
