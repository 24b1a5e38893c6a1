// The size limits every picture reader checks against the file's header,
// before any pixel memory is allocated, the memory budget of one picture's
// decoding, and the reasons a refusal gives.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace epd_pictures {

// Of the picture as decoded (a JPEG's after its DCT scale).
inline constexpr std::uint32_t kMaxPictureSide = 16384;
inline constexpr std::uint64_t kMaxPicturePixels = 64ull * 1000 * 1000;

// The most memory a reader may set aside for one picture's decoding: the
// decoded pixels it holds whole and the decoder's own buffers for the whole
// picture (a progressive JPEG's coefficients, an interlaced PNG's passes).
// A Pi Zero has 512 MB, shared with the GPU.
inline constexpr std::uint64_t kPictureMemoryBudget = std::uint64_t{128} << 20;

// Empty when width x height is within the limits, else the reason.
inline std::string too_large_reason(std::uint64_t width, std::uint64_t height, std::uint64_t max_side,
                                    std::uint64_t max_pixels) {
    if (width <= max_side && height <= max_side && width * height <= max_pixels) return {};
    return "picture too large: " + std::to_string(width) + " x " + std::to_string(height) + " pixels (at most " +
           std::to_string(max_side) + " on a side and " + std::to_string(max_pixels) + " pixels)";
}

// The reason for a picture of `pixels` whose decoding needs `needed` bytes,
// more than `budget`: how much it needs and how to shrink the need, by
// `remedy` (such as "save it as a baseline JPEG") or to as many megapixels
// as the budget holds at the same cost a pixel.
inline std::string over_budget_reason(std::uint64_t pixels, std::uint64_t needed, std::uint64_t budget,
                                      std::string_view remedy) {
    constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;
    const auto mib = [](std::uint64_t bytes) { return std::to_string((bytes + kMiB - 1) / kMiB) + " MiB"; };
    const double fits = static_cast<double>(pixels) * static_cast<double>(budget) / static_cast<double>(needed);
    const std::uint64_t megapixels = static_cast<std::uint64_t>(fits / 1e6);
    std::string reason = "picture needs too much memory: " + mib(needed) + " to decode (at most " + mib(budget) +
                         "); ";
    if (!remedy.empty()) reason += std::string(remedy) + " or ";
    reason += megapixels > 0 ? "shrink it to at most " + std::to_string(megapixels) + " megapixels"
                             : "shrink it to under 1 megapixel";
    return reason;
}

}  // namespace epd_pictures
