/*
 * Converts between sRGB codes and linear light, and finds the ink closest to a colour as the eye
 * judges it. nearest_ink takes the colour to CIELAB through lab_of and measures it against the
 * inks' Lab values. Those come from ink_linear through the same lab_of, so both sides share one
 * scale.
 */
#include "ink_colours.h"

#include <algorithm>
#include <cmath>

#include "picture_fit.h"

namespace epd_pictures {

namespace {

std::array<float, 3> lab_of(const LinearRgb& colour) {
    const double r = std::clamp(colour[0], 0.0f, 1.0f);
    const double g = std::clamp(colour[1], 0.0f, 1.0f);
    const double b = std::clamp(colour[2], 0.0f, 1.0f);
    // sRGB primaries to XYZ, relative to the D65 white.
    const double x = (0.4124564 * r + 0.3575761 * g + 0.1804375 * b) / 0.95047;
    const double y = 0.2126729 * r + 0.7151522 * g + 0.0721750 * b;
    const double z = (0.0193339 * r + 0.1191920 * g + 0.9503041 * b) / 1.08883;
    constexpr double kDelta = 6.0 / 29.0;
    const auto f = [](double t) {
        // The cube root is too steep near black, so a straight line replaces it there; both give
        // 6/29 where they meet. Black gets 4/29, which makes its lightness 116 * 4/29 - 16 = 0.
        return t > kDelta * kDelta * kDelta ? std::cbrt(t) : t / (3 * kDelta * kDelta) + 4.0 / 29.0;
    };
    const double fx = f(x), fy = f(y), fz = f(z);
    return {static_cast<float>(116 * fy - 16), static_cast<float>(500 * (fx - fy)),
            static_cast<float>(200 * (fy - fz))};
}

}  // namespace

LinearRgb ink_linear(Ink ink) {
    const Rgb rgb = ink_rgb(ink);
    return {srgb_to_linear(rgb.red), srgb_to_linear(rgb.green), srgb_to_linear(rgb.blue)};
}

namespace {

const std::array<std::array<float, 3>, kInkCount>& ink_lab_table() {
    // Built on the first call and kept, so later pixels cost no ink conversions.
    static const auto table = [] {
        std::array<std::array<float, 3>, kInkCount> labs{};
        for (int i = 0; i < kInkCount; ++i)
            labs[static_cast<std::size_t>(i)] = lab_of(ink_linear(static_cast<Ink>(i)));
        return labs;
    }();
    return table;
}

}  // namespace

float srgb_to_linear(std::uint8_t code) { return srgb_table()[code]; }

std::uint8_t linear_to_srgb(float value) {
    const double v = std::clamp(double(value), 0.0, 1.0);
    // The curve is linear near black and a power above: 0.5 encodes to about 0.7354, which rounds
    // to code 188.
    const double encoded = v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1 / 2.4) - 0.055;
    return static_cast<std::uint8_t>(std::lround(encoded * 255));
}

Ink nearest_ink(const LinearRgb& colour, Inks allowed) {
    const auto lab = lab_of(colour);
    const auto& inks = ink_lab_table();
    Ink best = Ink::White;
    float best_distance = INFINITY;
    for (int i = 0; i < kInkCount; ++i) {
        // Without red, a pure red (lightness about 53) goes to White, 47 away in lightness, not
        // Black, 53 away.
        if (allowed == Inks::Bw && static_cast<Ink>(i) == Ink::Red) continue;
        float distance = 0;
        for (int c = 0; c < 3; ++c) {
            const float d = lab[c] - inks[static_cast<std::size_t>(i)][c];
            distance += d * d;
        }
        // Squared distances order the same as their roots; on a tie the lower-numbered ink stays.
        if (distance < best_distance) {
            best_distance = distance;
            best = static_cast<Ink>(i);
        }
    }
    return best;
}

}  // namespace epd_pictures
