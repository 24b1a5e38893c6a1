// The fit of a picture to the glass, inside the picture road: the picture as
// turned, its pixels composited onto white in linear light, and the scaling
// that fit_picture (picture_to_inks.h) does, fed a row at a time. Beside each
// fitted pixel's average it keeps the darkest and the lightest source pixel
// under it, which the stroke-keeping inks (stroke_inks.h) judge.
#pragma once

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "picture_to_inks.h"

namespace epd_pictures {

// sRGB codes to linear light.
const std::array<float, 256>& srgb_table();

int quarter_turns(int rotation);

float luminance(const LinearRgb& colour);

// The picture as turned: pixel (x, y) of the turned picture and its size.
struct TurnedView {
    const RgbaPicture& picture;
    int turns;

    int width() const { return turns % 2 ? picture.height : picture.width; }
    int height() const { return turns % 2 ? picture.width : picture.height; }

    const std::uint8_t* at(int x, int y) const {
        int sx = x;
        int sy = y;
        switch (turns) {
            case 1: sx = y, sy = picture.height - 1 - x; break;
            case 2: sx = picture.width - 1 - x, sy = picture.height - 1 - y; break;
            case 3: sx = picture.width - 1 - y, sy = x; break;
            default: break;
        }
        return picture.rgba.data() + 4 * (static_cast<std::size_t>(sy) * picture.width + sx);
    }
};

// A fitted picture: each pixel's average, and the darkest and the lightest
// (by luminance) of the source pixels that lie mostly under it (at least half
// a source pixel of overlap when shrinking, the nearest source pixel when
// enlarging), so every source pixel is one pixel's darkest candidate.
struct FittedPicture {
    LinearPicture average;
    LinearPicture darkest;
    LinearPicture lightest;
};

// The source samples and weights that make each target sample along one axis.
struct Tap {
    int index;
    float weight;
    bool under;  // the source sample lies mostly under the target sample
};
struct AxisTaps {
    std::vector<std::size_t> first;  // target i uses taps[first[i]] .. taps[first[i + 1]]
    std::vector<Tap> taps;
    int lowest = 0;   // smallest source index used
    int highest = 0;  // largest source index used
};

// fit_picture's work, fed the turned picture a row at a time in any order:
// each row is scaled across as it comes (only the rows and columns the fit
// uses), and down once all are in. Every sum adds its taps in the order of
// their source index, and the extremes are taken in one total order, so the
// result is the same however the rows come.
class Fitter {
public:
    // source_width x source_height: the turned picture's size.
    Fitter(int source_width, int source_height, Fit fit, int width, int height);

    bool wants(int y) const { return used_ && y >= down_.lowest && y <= down_.highest; }

    // Turned row y: pixel x at pixels + 4 * x, or with `reversed` at
    // pixels + 4 * (source_width - 1 - x).
    void add_row(int y, const std::uint8_t* pixels, bool reversed);

    // Once every row that wants() is in.
    FittedPicture finish();

private:
    // A colour and its luminance, so that the three sums go side by side and
    // the extremes compare on the fourth lane.
    struct alignas(16) Lanes {
        float v[4];
    };
    void merge_extremes(int y);

    int source_width_;
    bool used_ = false;
    FittedPicture out_;
    AxisTaps across_, down_;
    std::vector<Lanes> row_;              // the row being added, in linear light
    std::vector<LinearRgb> across_done_;  // rows down_.lowest .. highest, scaled across
    std::vector<Lanes> darkest_, lightest_;          // the content's extremes so far
    std::vector<std::pair<int, int>> rows_under_;    // source row -> target rows it lies mostly under
    std::vector<std::pair<int, int>> columns_under_; // target column -> source columns mostly under it
};

// The whole picture through the Fitter.
FittedPicture fit_whole(const RgbaPicture& picture, int rotation, Fit fit, int width, int height);

}  // namespace epd_pictures
