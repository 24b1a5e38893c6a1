#include "ordered_dither.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace epd_pictures {

namespace {

// The 8x8 Bayer matrix, its thresholds (n + 0.5) / 64.
constexpr int kBayer[8][8] = {
    {0, 32, 8, 40, 2, 34, 10, 42},  {48, 16, 56, 24, 50, 18, 58, 26}, {12, 44, 4, 36, 14, 46, 6, 38},
    {60, 28, 52, 20, 62, 30, 54, 22}, {3, 35, 11, 43, 1, 33, 9, 41},  {51, 19, 59, 27, 49, 17, 57, 25},
    {15, 47, 7, 39, 13, 45, 5, 37},  {63, 31, 55, 23, 61, 29, 53, 21},
};

// Ordered dithering over the inks: the colour is put on the nearest line
// between two inks (in linear light), at a fraction f from the first to the
// second, and the pattern's threshold at the pixel picks the second where it
// is below f, so an area shows the mix in the right proportion.
Ink ordered_ink(const LinearRgb& colour, float threshold, Inks allowed,
                const std::array<LinearRgb, kInkCount>& ink_colours) {
    constexpr std::pair<Ink, Ink> kPairs[] = {{Ink::Black, Ink::White}, {Ink::Black, Ink::Red}, {Ink::Red, Ink::White}};
    LinearRgb c;
    for (int i = 0; i < 3; ++i) c[i] = std::clamp(colour[i], 0.0f, 1.0f);
    float best_distance = INFINITY;
    Ink best = Ink::White;
    for (const auto& [a, b] : kPairs) {
        if (allowed == Inks::Bw && (a == Ink::Red || b == Ink::Red)) continue;
        const LinearRgb& p = ink_colours[static_cast<std::size_t>(a)];
        const LinearRgb& q = ink_colours[static_cast<std::size_t>(b)];
        float along = 0, length = 0;
        for (int i = 0; i < 3; ++i) {
            along += (c[i] - p[i]) * (q[i] - p[i]);
            length += (q[i] - p[i]) * (q[i] - p[i]);
        }
        const float f = std::clamp(along / length, 0.0f, 1.0f);
        float distance = 0;
        for (int i = 0; i < 3; ++i) {
            const float d = c[i] - (p[i] + f * (q[i] - p[i]));
            distance += d * d;
        }
        if (distance < best_distance) {
            best_distance = distance;
            best = threshold < f ? b : a;
        }
    }
    return best;
}

}  // namespace

void ordered_inks(const LinearPicture& picture, Inks allowed, const InkColours& ink_colours, InkPicture& out) {
    const int w = picture.width;
    const int h = picture.height;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const float threshold = (kBayer[y % 8][x % 8] + 0.5f) / 64;
            out.inks[static_cast<std::size_t>(y) * w + x] = ordered_ink(picture.at(x, y), threshold, allowed, ink_colours);
        }
    }
}

}  // namespace epd_pictures
