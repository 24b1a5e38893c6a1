// Pieces of the command streams that the driver's sources share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "epd_link.h"
#include "epd_stop.h"
#include "row_shift_repack.h"

namespace epd_streams {

// Command bytes whose role the streams name.
inline constexpr std::uint8_t kDeepSleep = 0x10;
inline constexpr std::uint8_t kScanDirection = 0x11;
inline constexpr std::uint8_t kRefreshStart = 0x20;
inline constexpr std::uint8_t kRefreshControl = 0x22;
inline constexpr std::uint8_t kWriteRam24 = 0x24;
inline constexpr std::uint8_t kWriteRam26 = 0x26;
inline constexpr std::uint8_t kColumnWindow = 0x44;
inline constexpr std::uint8_t kRowWindow = 0x45;
inline constexpr std::uint8_t kColumnCounter = 0x4E;
inline constexpr std::uint8_t kRowCounter = 0x4F;

// The safe points of an orderly stop (epd_stop.h): before each command byte
// and between the data bytes of a RAM transfer. A command of fixed length is
// sent whole, so its data bytes go through Epaper_Write_Data directly.
inline void command(std::uint8_t command_byte) {
    EPD_Stop_Point();
    Epaper_Write_Command(command_byte);
}

inline void ram_data(std::uint8_t value) {
    EPD_Stop_Point();
    Epaper_Write_Data(value);
}

// One command byte and its data bytes.
inline void send(std::uint8_t command_byte, std::initializer_list<std::uint8_t> data = {}) {
    command(command_byte);
    for (const std::uint8_t byte : data) {
        Epaper_Write_Data(byte);
    }
}

// One RAM filled with a single byte value: 4000 data bytes after its command.
inline void fill_ram(std::uint8_t ram_command, std::uint8_t value) {
    command(ram_command);
    for (std::size_t i = 0; i < kFrameBytes; ++i) {
        ram_data(value);
    }
}

}  // namespace epd_streams
