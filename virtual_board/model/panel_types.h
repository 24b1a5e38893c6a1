// What the panel holds: its two RAMs and its glass, and the two-digit hex form
// of a byte that the log lines and the protocol checks write.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "inks.h"

namespace vboard {

// Controller memory: 250 rows of 16 byte columns, byte (row, col) at 16*row+col.
using Ram = std::array<std::uint8_t, 4000>;

// The glass as a 250 x 122 landscape picture: pixel (x, y) at y * 250 + x, in
// the panel's three inks.
using Ink = epd_pictures::Ink;
inline constexpr int kGlassWidth = 250;
inline constexpr int kGlassHeight = 122;
using Glass = std::array<Ink, kGlassWidth * kGlassHeight>;

// "XX": two upper-case hex digits of the low byte of `value`.
inline std::string hex_byte(std::uint32_t value) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    return {kDigits[(value >> 4) & 0xF], kDigits[value & 0xF]};
}

}  // namespace vboard
