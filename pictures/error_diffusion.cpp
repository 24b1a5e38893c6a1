#include "error_diffusion.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace epd_pictures {

void diffuse_inks(const LinearPicture& picture, Dither dither, Inks allowed, const InkColours& ink_colours,
                  InkPicture& out) {
    const int w = picture.width;
    const int h = picture.height;
    // Error diffusion. The error of a pixel is what its colour, error
    // included, lacks from the ink it got. Clamping that colour to the inks'
    // own range would drop error and brighten or darken the whole picture; a
    // wider bound only stops a colour that no mix of the inks reaches (a pure
    // green) from piling up error without end. Error pushed past an edge is
    // dropped. Floyd-Steinberg goes each row in the opposite direction of the
    // one before; Atkinson, left to right, passes on three quarters of the
    // error, so light and dark areas near an ink settle on it.
    constexpr float kLowest = -0.5f;
    constexpr float kHighest = 1.5f;
    std::vector<LinearRgb> work = picture.pixels;
    const auto spread = [&](int x, int y, const LinearRgb& error, float share) {
        if (x < 0 || x >= w || y >= h) return;
        LinearRgb& target = work[static_cast<std::size_t>(y) * w + x];
        for (int c = 0; c < 3; ++c) target[c] += error[c] * share;
    };
    const bool atkinson = dither == Dither::Atkinson;
    for (int y = 0; y < h; ++y) {
        const int step = atkinson || y % 2 == 0 ? 1 : -1;
        for (int n = 0, x = step > 0 ? 0 : w - 1; n < w; ++n, x += step) {
            LinearRgb value = work[static_cast<std::size_t>(y) * w + x];
            for (float& c : value) c = std::clamp(c, kLowest, kHighest);
            const Ink ink = nearest_ink(value, allowed);  // which clamps to 0..1
            out.inks[static_cast<std::size_t>(y) * w + x] = ink;
            LinearRgb error;
            for (int c = 0; c < 3; ++c) error[c] = value[c] - ink_colours[static_cast<std::size_t>(ink)][c];
            if (atkinson) {
                for (const auto& [dx, dy] : {std::pair{1, 0}, {2, 0}, {-1, 1}, {0, 1}, {1, 1}, {0, 2}})
                    spread(x + dx, y + dy, error, 1.0f / 8);
            } else {
                spread(x + step, y, error, 7.0f / 16);
                spread(x - step, y + 1, error, 3.0f / 16);
                spread(x, y + 1, error, 5.0f / 16);
                spread(x + step, y + 1, error, 1.0f / 16);
            }
        }
    }
}

}  // namespace epd_pictures
