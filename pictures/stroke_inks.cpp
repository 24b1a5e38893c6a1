#include "stroke_inks.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace epd_pictures {

namespace {

// Each pixel's nearest ink; a run of one colour (a flat area, or a small
// picture enlarged) is judged once.
std::vector<Ink> nearest_inks(const LinearPicture& picture, Inks inks) {
    std::vector<Ink> out(picture.pixels.size());
    const auto judged = [inks](const LinearRgb& c) {
        if (inks == Inks::Bw) {
            const float y = luminance(c);
            return nearest_ink({y, y, y}, inks);
        }
        return nearest_ink(c, inks);
    };
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = i > 0 && picture.pixels[i] == picture.pixels[i - 1] ? out[i - 1] : judged(picture.pixels[i]);
    return out;
}

// The ground around each pixel: the commonest ink in the 7 x 7 pixels
// around it (white on a tie with it), from a table of running counts.
class Ground {
public:
    Ground(const std::vector<Ink>& inks, int width, int height) : width_(width), height_(height) {
        const std::size_t stride = static_cast<std::size_t>(width) + 1;
        for (auto& table : sums_) table.assign(stride * (static_cast<std::size_t>(height) + 1), 0);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                for (int k = 0; k < kInkCount; ++k) {
                    auto& t = sums_[static_cast<std::size_t>(k)];
                    t[(y + 1) * stride + x + 1] = t[y * stride + x + 1] + t[(y + 1) * stride + x] - t[y * stride + x] +
                                                  (inks[static_cast<std::size_t>(y) * width + x] == static_cast<Ink>(k));
                }
            }
        }
    }

    Ink at(int x, int y) const {
        constexpr int kReach = 3;
        const std::size_t stride = static_cast<std::size_t>(width_) + 1;
        const std::size_t x0 = static_cast<std::size_t>(std::max(0, x - kReach));
        const std::size_t y0 = static_cast<std::size_t>(std::max(0, y - kReach));
        const std::size_t x1 = static_cast<std::size_t>(std::min(width_, x + kReach + 1));
        const std::size_t y1 = static_cast<std::size_t>(std::min(height_, y + kReach + 1));
        Ink best = Ink::White;
        int most = -1;
        for (const Ink ink : {Ink::White, Ink::Black, Ink::Red}) {
            const auto& t = sums_[static_cast<std::size_t>(ink)];
            const int n = t[y1 * stride + x1] - t[y0 * stride + x1] - t[y1 * stride + x0] + t[y0 * stride + x0];
            if (n > most) most = n, best = ink;
        }
        return best;
    }

private:
    int width_, height_;
    std::array<std::vector<int>, kInkCount> sums_;
};

}  // namespace

InkPicture stroke_inks(const FittedPicture& fitted, Inks inks) {
    const LinearPicture& average = fitted.average;
    const int w = average.width;
    const int h = average.height;
    const std::vector<Ink> mean = nearest_inks(average, inks);
    const std::vector<Ink> dark = nearest_inks(fitted.darkest, inks);
    const std::vector<Ink> light = nearest_inks(fitted.lightest, inks);
    // Each pixel's ink from the coverage of its two extremes: the share of
    // the pixel at the darkest's luminance, as the average makes it, and
    // the extreme that covers the smaller share as the pixel's feature.
    std::vector<Ink> base = mean;
    std::vector<Ink> feature = mean;
    for (std::size_t i = 0; i < mean.size(); ++i) {
        // One ink under the pixel, or a third one on average (red between
        // black and white): the average's ink.
        if (dark[i] == light[i] || (mean[i] != dark[i] && mean[i] != light[i])) continue;
        const float low = luminance(fitted.darkest.pixels[i]);
        const float high = luminance(fitted.lightest.pixels[i]);
        if (high - low < 1e-6f) continue;
        const float dark_share = (high - luminance(average.pixels[i])) / (high - low);
        base[i] = dark_share >= 0.5f ? dark[i] : light[i];
        feature[i] = dark_share >= 0.5f ? light[i] : dark[i];
    }
    const auto inside = [&](int x, int y) { return x >= 0 && x < w && y >= 0 && y < h; };
    const auto at = [&](int x, int y) { return static_cast<std::size_t>(y) * w + x; };
    // Whether any of `ink` lies under (x, y).
    const auto feature_at = [&](int x, int y, Ink ink) {
        if (!inside(x, y)) return false;
        const std::size_t i = at(x, y);
        return base[i] == ink || dark[i] == ink || light[i] == ink;
    };
    // Whether the feature of `ink` under (x, y) is the edge of one the glass
    // already draws: a neighbour's ink is `ink`, and the feature does not go
    // on through the pixel to the far side (none of the three pixels opposite
    // that neighbour has any of it). So a flat area's edge and corner keep
    // their place, while a thin line that meets a drawn one, or goes on in
    // steps from one, keeps its pixels. A diagonal neighbour counts only at a
    // flat area's corner: wholly of the ink, with neither pixel between them
    // of it.
    const auto drawn_beside = [&](int x, int y, Ink ink) {
        for (const auto& [dx, dy] : {std::pair{-1, 0}, {1, 0}, {0, -1}, {0, 1}, {-1, -1}, {1, -1}, {-1, 1}, {1, 1}}) {
            if (!inside(x + dx, y + dy)) continue;
            const std::size_t q = at(x + dx, y + dy);
            if (base[q] != ink) continue;
            const int ox = x - dx, oy = y - dy;
            if (dx != 0 && dy != 0) {
                if (dark[q] != ink || light[q] != ink || base[at(x + dx, y)] == ink || base[at(x, y + dy)] == ink) continue;
                if (!feature_at(ox, oy, ink) && !feature_at(ox, y, ink) && !feature_at(x, oy, ink)) return true;
            } else if (!feature_at(ox, oy, ink) && !feature_at(ox - dy, oy - dx, ink) && !feature_at(ox + dy, oy + dx, ink)) {
                return true;
            }
        }
        return false;
    };
    // A feature of the ground's own ink (the paper between two strokes) is
    // the ground, not a stroke.
    const Ground ground(base, w, h);
    InkPicture out;
    out.width = w;
    out.height = h;
    out.inks = base;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const std::size_t i = at(x, y);
            const Ink ink = feature[i];
            if (ink != base[i] && ink != ground.at(x, y) && !drawn_beside(x, y, ink)) out.inks[i] = ink;
        }
    }
    return out;
}

}  // namespace epd_pictures
