/*
 * Draws one synthetic photo and keeps it encoded as a JPEG and as a PNG. Each encoding draws the
 * picture afresh, but from the same fixed seed, so both files show the same scene. A file is made
 * on the first call for it and handed out by reference after that.
 */
#include "show_pictures.h"

#include <png.h>

#include <algorithm>
#include <cmath>

#include "jpeg_maker.h"
#include "png_maker.h"

namespace show_bench {

epd_pictures::RgbaPicture large_photo() {
    epd_pictures::RgbaPicture picture{kPhotoWidth, kPhotoHeight, {}};
    picture.rgba.resize(4 * static_cast<std::size_t>(kPhotoWidth) * kPhotoHeight);
    std::uint32_t state = 12345;
    std::uint8_t* p = picture.rgba.data();
    for (int y = 0; y < kPhotoHeight; ++y) {
        for (int x = 0; x < kPhotoWidth; ++x, p += 4) {
            state = state * 1664525u + 1013904223u;
            // The top four bits give 0 to 15, so the grain runs from -8 to 7, the same for the
            // three colours of a pixel.
            const int grain = static_cast<int>(state >> 28) - 8;
            const double wave = 40 * std::sin(x / 97.0) * std::cos(y / 61.0);
            // Clamped before the cast: 220 + 40 + 7 = 267 would not fit a byte.
            const auto at = [&](double v) { return static_cast<std::uint8_t>(std::clamp(v + grain, 0.0, 255.0)); };
            p[0] = at(40 + 180.0 * x / kPhotoWidth + wave);
            p[1] = at(60 + 150.0 * y / kPhotoHeight - wave);
            p[2] = at(200 - 120.0 * (x + y) / (kPhotoWidth + kPhotoHeight) + wave / 2);
            p[3] = 255;
        }
    }
    return picture;
}

const std::vector<std::uint8_t>& large_photo_jpeg() {
    static const std::vector<std::uint8_t> file =
        jpeg_test::encode_jpeg(large_photo(), {jpeg_test::JpegKind::Baseline, 90, 0, false, true});
    return file;
}

const std::vector<std::uint8_t>& large_photo_png() {
    static const std::vector<std::uint8_t> file =
        png_test::encode_png(large_photo(), {"rgb", PNG_COLOR_TYPE_RGB, 8, false, false});
    return file;
}

}  // namespace show_bench
