/*
 * Walks the first directory of a TIFF structure for its orientation entry. Multi-byte values go
 * through u16 and u32, which follow the II or MM byte order but check no bounds, so a length check
 * must come before each new offset. Whatever yields no usable value gives 1.
 */
#include "exif_orientation.h"

#include <algorithm>
#include <array>

namespace epd_pictures {

int exif_orientation(std::span<const std::uint8_t> app1) {
    constexpr std::array<std::uint8_t, 6> kExif = {'E', 'x', 'i', 'f', 0, 0};
    // The 8 bytes are the TIFF header: they keep the fixed reads in bounds and size() - 2 from
    // wrapping.
    if (app1.size() < kExif.size() + 8 || !std::equal(kExif.begin(), kExif.end(), app1.begin())) return 1;
    const std::span<const std::uint8_t> tiff = app1.subspan(kExif.size());
    bool little;
    if (tiff[0] == 'I' && tiff[1] == 'I') {
        little = true;
    } else if (tiff[0] == 'M' && tiff[1] == 'M') {
        little = false;
    } else {
        return 1;
    }
    const auto u16 = [&](std::size_t at) -> std::uint32_t {
        return little ? tiff[at] | tiff[at + 1] << 8 : tiff[at] << 8 | tiff[at + 1];
    };
    const auto u32 = [&](std::size_t at) -> std::uint32_t { return little ? u16(at) | u16(at + 2) << 16 : u16(at) << 16 | u16(at + 2); };
    if (u16(2) != 42) return 1;
    const std::uint32_t ifd = u32(4);
    if (ifd < 8 || ifd > tiff.size() - 2) return 1;
    const std::uint32_t entries = u16(ifd);
    for (std::uint32_t i = 0; i < entries; ++i) {
        const std::size_t entry = ifd + 2 + 12 * std::size_t{i};
        if (entry + 12 > tiff.size()) return 1;
        constexpr std::uint32_t kOrientationTag = 0x0112;
        constexpr std::uint32_t kShort = 3;
        if (u16(entry) != kOrientationTag) continue;
        if (u16(entry + 2) != kShort || u32(entry + 4) != 1) return 1;
        // A lone SHORT sits in the first two of the field's four bytes in either byte order.
        const std::uint32_t value = u16(entry + 8);
        return value >= 1 && value <= 8 ? static_cast<int>(value) : 1;
    }
    return 1;
}

}  // namespace epd_pictures
