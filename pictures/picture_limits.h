// The size limits every picture reader checks against the file's header,
// before any pixel memory is allocated, and the one reason a refusal gives.
#pragma once

#include <cstdint>
#include <string>

namespace epd_pictures {

inline constexpr std::uint32_t kMaxPictureSide = 16384;
inline constexpr std::uint64_t kMaxPicturePixels = 64ull * 1000 * 1000;

// Empty when width x height is within the limits, else the reason.
inline std::string too_large_reason(std::uint64_t width, std::uint64_t height, std::uint64_t max_side,
                                    std::uint64_t max_pixels) {
    if (width <= max_side && height <= max_side && width * height <= max_pixels) return {};
    return "picture too large: " + std::to_string(width) + " x " + std::to_string(height) + " pixels (at most " +
           std::to_string(max_side) + " on a side and " + std::to_string(max_pixels) + " pixels)";
}

}  // namespace epd_pictures
