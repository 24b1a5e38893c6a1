// The panel's three inks and the one colour each has in every picture the
// project writes or reads: glass PNGs, contact sheets, previews, font sheets.
#pragma once

#include <array>
#include <cstdint>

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
