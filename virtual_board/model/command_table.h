// The controller's whole command table (SSD1680 datasheet Rev 0.14, Table
// 7-1, P 20/46 to P 33/46): every command a program may write, with the number
// of data bytes the program writes after it and what the model does with it.
// Commands outside this table are protocol violations.
#pragma once

#include <array>
#include <cstdint>

namespace vboard::detail {

enum class CommandUse {
    Modelled,     // its effect on the RAMs, the glass, busy or the checks is modelled
    NotModelled,  // accepted with its data count and recorded; its effect is not modelled (noted)
    Read,         // the controller answers on the data line; the model answers nothing (noted)
};

struct CommandSpec {
    std::uint8_t code;
    const char* name;  // as the datasheet names it, in lower case
    int data_count;    // data bytes the program writes after it; -1: any number
    int page;          // the datasheet page of its row ("P n/46")
    CommandUse use;
};

inline constexpr int kAnyCount = -1;

inline constexpr std::array<CommandSpec, 49> kCommandTable{{
    {0x01, "driver output control", 3, 20, CommandUse::Modelled},
    {0x03, "gate driving voltage", 1, 20, CommandUse::NotModelled},
    {0x04, "source driving voltage", 3, 21, CommandUse::NotModelled},
    {0x08, "initial code setting OTP program", 0, 21, CommandUse::NotModelled},
    {0x09, "write register for initial code setting", 4, 21, CommandUse::NotModelled},
    {0x0A, "read register for initial code setting", 0, 21, CommandUse::Read},
    {0x0C, "booster soft start", 4, 22, CommandUse::NotModelled},
    {0x10, "deep sleep mode", 1, 23, CommandUse::Modelled},
    {0x11, "data entry mode setting", 1, 23, CommandUse::Modelled},
    {0x12, "SW reset", 0, 23, CommandUse::Modelled},
    {0x14, "HV ready detection", 1, 24, CommandUse::NotModelled},
    {0x15, "VCI detection", 1, 24, CommandUse::NotModelled},
    {0x18, "temperature sensor control", 1, 24, CommandUse::Modelled},
    {0x1A, "write to temperature register", 2, 24, CommandUse::Modelled},
    {0x1B, "read from temperature register", 0, 24, CommandUse::Read},
    {0x1C, "write command to external temperature sensor", 3, 25, CommandUse::NotModelled},
    {0x20, "master activation", 0, 25, CommandUse::Modelled},
    {0x21, "display update control 1", 2, 25, CommandUse::Modelled},
    {0x22, "display update control 2", 1, 26, CommandUse::Modelled},
    {0x24, "write RAM (black white)", kAnyCount, 26, CommandUse::Modelled},
    {0x26, "write RAM (red)", kAnyCount, 27, CommandUse::Modelled},
    {0x27, "read RAM", 0, 27, CommandUse::Read},
    {0x28, "VCOM sense", 0, 27, CommandUse::NotModelled},
    {0x29, "VCOM sense duration", 1, 27, CommandUse::NotModelled},
    {0x2A, "program VCOM OTP", 0, 27, CommandUse::NotModelled},
    {0x2B, "write register for VCOM control", 2, 27, CommandUse::NotModelled},
    {0x2C, "write VCOM register", 1, 28, CommandUse::NotModelled},
    {0x2D, "OTP register read for display option", 0, 28, CommandUse::Read},
    {0x2E, "user ID read", 0, 28, CommandUse::Read},
    {0x2F, "status bit read", 0, 29, CommandUse::Read},
    {0x30, "program WS OTP", 0, 29, CommandUse::NotModelled},
    {0x31, "load WS OTP", 0, 29, CommandUse::NotModelled},
    {0x32, "write LUT register", 153, 29, CommandUse::NotModelled},
    {0x34, "CRC calculation", 0, 29, CommandUse::NotModelled},
    {0x35, "CRC status read", 0, 29, CommandUse::Read},
    {0x36, "program OTP selection", 0, 30, CommandUse::NotModelled},
    {0x37, "write register for display option", 10, 30, CommandUse::Modelled},
    {0x38, "write register for user ID", 10, 30, CommandUse::NotModelled},
    {0x39, "OTP program mode", 1, 30, CommandUse::NotModelled},
    {0x3C, "border waveform control", 1, 31, CommandUse::Modelled},
    {0x3F, "end option", 1, 31, CommandUse::NotModelled},
    {0x41, "read RAM option", 1, 31, CommandUse::NotModelled},
    {0x44, "set RAM X address start/end position", 2, 31, CommandUse::Modelled},
    {0x45, "set RAM Y address start/end position", 4, 31, CommandUse::Modelled},
    {0x46, "auto write red RAM for regular pattern", 1, 32, CommandUse::NotModelled},
    {0x47, "auto write B/W RAM for regular pattern", 1, 32, CommandUse::NotModelled},
    {0x4E, "set RAM X address counter", 1, 33, CommandUse::Modelled},
    {0x4F, "set RAM Y address counter", 2, 33, CommandUse::Modelled},
    {0x7F, "NOP", 0, 33, CommandUse::Modelled},
}};

// The row of `code`, or nothing for a code the datasheet does not list. The
// table is sorted by code, so a 256-entry index is built once at compile time.
inline constexpr std::array<std::int8_t, 256> kCommandIndex = [] {
    std::array<std::int8_t, 256> index{};
    index.fill(-1);
    for (std::size_t i = 0; i < kCommandTable.size(); ++i)
        index[kCommandTable[i].code] = static_cast<std::int8_t>(i);
    return index;
}();

inline constexpr const CommandSpec* find_command(std::uint8_t code) {
    const int i = kCommandIndex[code];
    return i < 0 ? nullptr : &kCommandTable[static_cast<std::size_t>(i)];
}

static_assert(
    [] {
        for (std::size_t i = 1; i < kCommandTable.size(); ++i)
            if (kCommandTable[i - 1].code >= kCommandTable[i].code) return false;
        return true;
    }(),
    "the command table is sorted by code, each code once");

}  // namespace vboard::detail
