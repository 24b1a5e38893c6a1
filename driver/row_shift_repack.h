// The frame-plane layout and the row shift repack of the full-frame
// transfers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

inline constexpr std::size_t kFrameRows = 250;
inline constexpr std::size_t kFrameRowBytes = 16;
inline constexpr std::size_t kFrameBytes = kFrameRows * kFrameRowBytes;

// Byte `j` (0 to 15) sent for one 16-byte row of a stored image: read as a bit
// stream, the row moves six places toward its end, six 1 bits fill its start
// and the row's last six bits (padding, pixels 122 to 127) drop out. Each row
// stands alone; no bits come from the previous row.
constexpr std::uint8_t row_shift_repack(std::span<const std::uint8_t, kFrameRowBytes> row, std::size_t j) {
    const unsigned carried = j == 0 ? 0xFCu : static_cast<unsigned>(row[j - 1]) << 2;
    return static_cast<std::uint8_t>(carried | (row[j] >> 6));
}

// The same byte inverted, as the second image goes to the 0x26 RAM.
constexpr std::uint8_t row_shift_repack_inverted(std::span<const std::uint8_t, kFrameRowBytes> row, std::size_t j) {
    return static_cast<std::uint8_t>(~row_shift_repack(row, j));
}
