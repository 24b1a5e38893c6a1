// The panel's three inks and the one colour each has in every picture the
// project writes or reads: glass PNGs, contact sheets, previews, font sheets.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace epd_pictures {

enum class Ink : std::uint8_t { White, Black, Red };
inline constexpr int kInkCount = 3;

struct Rgb {
    std::uint8_t red, green, blue;
    bool operator==(const Rgb&) const = default;
};

// Indexed by Ink.
inline constexpr std::array<Rgb, kInkCount> kInkRgb = {{{255, 255, 255}, {0, 0, 0}, {255, 0, 0}}};

constexpr Rgb ink_rgb(Ink ink) { return kInkRgb[static_cast<std::size_t>(ink)]; }

// 3 bytes a pixel in the inks' colours, for an RGB picture of `inks`.
inline std::vector<std::uint8_t> inks_rgb(std::span<const Ink> inks) {
    std::vector<std::uint8_t> rgb;
    rgb.reserve(3 * inks.size());
    for (const Ink ink : inks) {
        const Rgb colour = ink_rgb(ink);
        rgb.insert(rgb.end(), {colour.red, colour.green, colour.blue});
    }
    return rgb;
}

// The ink of a colour that is exactly one of the three, else false.
constexpr bool ink_of(Rgb colour, Ink& ink) {
    for (int i = 0; i < kInkCount; ++i) {
        if (kInkRgb[static_cast<std::size_t>(i)] == colour) {
            ink = static_cast<Ink>(i);
            return true;
        }
    }
    return false;
}

}  // namespace epd_pictures
