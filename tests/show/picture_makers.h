// Pictures made in code for the picture-to-inks tests, and what they look at
// on a glass: the inks as RGBA, a count of one ink, and luminance.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <random>

#include "picture_to_inks.h"

namespace inks_test {

using epd_pictures::Ink;
using epd_pictures::InkPicture;
using epd_pictures::RgbaPicture;
using Rgba = std::array<std::uint8_t, 4>;

inline constexpr Rgba kOpaqueWhite = {255, 255, 255, 255};
inline constexpr Rgba kOpaqueBlack = {0, 0, 0, 255};
inline constexpr Rgba kOpaqueRed = {255, 0, 0, 255};
inline constexpr Rgba kClear = {0, 0, 0, 0};

inline RgbaPicture make_picture(int width, int height, const std::function<Rgba(int, int)>& colour) {
    RgbaPicture picture;
    picture.width = width;
    picture.height = height;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const Rgba c = colour(x, y);
            picture.rgba.insert(picture.rgba.end(), c.begin(), c.end());
        }
    }
    return picture;
}

inline Rgba rgba_of(Ink ink) {
    const epd_pictures::Rgb c = epd_pictures::ink_rgb(ink);
    return {c.red, c.green, c.blue, 255};
}

inline int count(const InkPicture& picture, Ink ink) {
    return static_cast<int>(std::count(picture.inks.begin(), picture.inks.end(), ink));
}

// Luminance of each ink in linear light.
inline double luminance(Ink ink) {
    const epd_pictures::Rgb c = epd_pictures::ink_rgb(ink);
    return 0.2126 * epd_pictures::srgb_to_linear(c.red) + 0.7152 * epd_pictures::srgb_to_linear(c.green) +
           0.0722 * epd_pictures::srgb_to_linear(c.blue);
}

// The mean luminance of a glass.
inline double mean_luminance(const InkPicture& glass) {
    double sum = 0;
    for (const Ink ink : glass.inks) sum += luminance(ink);
    return sum / static_cast<double>(glass.inks.size());
}

// The three inks, short, for tables of cases.
inline constexpr Ink W = Ink::White, B = Ink::Black, R = Ink::Red;

// --- pictures like the ones the auto choice tells apart ----------------------

// A chart: white, black axes, bars in red and in a grey.
inline RgbaPicture chart_like() {
    return make_picture(400, 300, [](int x, int y) -> Rgba {
        if (x == 20 || y == 280) return kOpaqueBlack;
        const int bar = (x - 30) / 40;
        if (x > 30 && (x - 30) % 40 < 28 && y < 280 && y > 280 - 30 * (bar + 1)) return bar % 2 ? kOpaqueRed : Rgba{120, 120, 120, 255};
        return kOpaqueWhite;
    });
}

// A photo: smooth colour over the picture, and grain.
inline RgbaPicture photo_like() {
    std::mt19937 random(7);
    return make_picture(300, 200, [&](int x, int y) -> Rgba {
        const int grain = static_cast<int>(random() % 25) - 12;
        const auto at = [&](int v) { return static_cast<std::uint8_t>(std::clamp(v + grain, 0, 255)); };
        return {at(60 + x / 2), at(90 + y / 2), at(200 - (x + y) / 4), 255};
    });
}

}  // namespace inks_test
