// The controller's registers as the model's rules share them: which commands
// set one (a bit each in the masks of registers set by the program and kept
// across a reset pulse), the groups a RAM write and a display rely on, and the
// 9-bit row values of 0x01, 0x45 and 0x4F.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace vboard::detail {

inline constexpr std::array<std::uint8_t, 12> kRegisters = {0x01, 0x11, 0x18, 0x1A, 0x21, 0x22,
                                                            0x37, 0x3C, 0x44, 0x45, 0x4E, 0x4F};

// The bit of `cmd` in the register masks; 0 for a command that sets none.
constexpr unsigned register_bit(std::uint8_t cmd) {
    for (std::size_t i = 0; i < kRegisters.size(); ++i)
        if (kRegisters[i] == cmd) return 1u << i;
    return 0;
}

inline constexpr unsigned kRamWriteRegisters =
    register_bit(0x11) | register_bit(0x44) | register_bit(0x45) | register_bit(0x4E) | register_bit(0x4F);
inline constexpr unsigned kDisplayRegisters =
    register_bit(0x01) | register_bit(0x21) | register_bit(0x37) | register_bit(0x3C);

inline constexpr int kLastRamRow = 0x127;  // RAM rows 0..295

// A 9-bit row value with its high part taken from the low bit of `high`.
constexpr std::uint16_t with_high_byte(std::uint16_t row, std::uint8_t high) {
    return static_cast<std::uint16_t>((row & 0xFF) | (high & 1) << 8);
}

}  // namespace vboard::detail
