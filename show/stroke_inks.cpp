#include "stroke_inks.h"

#include <algorithm>
#include <cmath>

namespace epd_show {

namespace {

std::vector<Ink> nearest_inks(const LinearPicture& picture, Inks inks) {
    std::vector<Ink> out(picture.pixels.size());
    std::transform(picture.pixels.begin(), picture.pixels.end(), out.begin(), [inks](const LinearRgb& c) {
        if (inks == Inks::Bw) {
            const float y = luminance(c);
            return nearest_ink({y, y, y}, inks);
        }
        return nearest_ink(c, inks);
    });
    return out;
}

}  // namespace

InkPicture stroke_inks(const FittedPicture& fitted, Inks inks) {
    const LinearPicture& average = fitted.average;
    const int w = average.width;
    const int h = average.height;
    const std::vector<Ink> mean = nearest_inks(average, inks);
    const std::vector<Ink> dark = nearest_inks(fitted.darkest, inks);
    const std::vector<Ink> light = nearest_inks(fitted.lightest, inks);
    InkPicture out;
    out.width = w;
    out.height = h;
    out.inks = mean;
    // Whether the average of a neighbour of (x, y), diagonals included (so
    // a corner is not rounded out), has `ink`.
    const auto beside = [&](int x, int y, Ink ink) {
        for (int ny = std::max(0, y - 1); ny <= std::min(h - 1, y + 1); ++ny) {
            for (int nx = std::max(0, x - 1); nx <= std::min(w - 1, x + 1); ++nx) {
                if (mean[static_cast<std::size_t>(ny) * w + nx] == ink) return true;
            }
        }
        return false;
    };
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * w + x;
            // Of the two extremes whose ink differs from the average's, the
            // one farther from the average in luminance.
            const float lum = luminance(average.pixels[i]);
            float reach = 0;
            Ink feature = mean[i];
            if (dark[i] != mean[i]) {
                reach = lum - luminance(fitted.darkest.pixels[i]);
                feature = dark[i];
            }
            if (light[i] != mean[i] && luminance(fitted.lightest.pixels[i]) - lum > reach) feature = light[i];
            if (feature != mean[i] && !beside(x, y, feature)) out.inks[i] = feature;
        }
    }
    return out;
}

}  // namespace epd_show
