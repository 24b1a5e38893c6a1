// The one place where the kernel front door reaches the virtual board: the
// same board entry points the lgpio stand-in uses, behind a few plain calls.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace vkernel::board {

// Lines of the header that the board models (Broadcom numbers 0..53).
inline constexpr int kHeaderLines = 54;

// The board is started from the environment on the first call of any of
// these but started(); a process that never touches a device never starts it.
bool started();
bool chip_open_fails();  // fault "chip-open"
bool spi_open_fails();   // fault "spi-open"

// A line the program drives (claim or write) at `level`.
void drive(int line, bool level);
// A line turned into an input; `pull` is 1 (up), 0 (down or none) or -1 (kept as it is).
void make_input(int line, int pull);
// A line given back: nothing drives it any more.
void release(int line);
// The level the line reads (the busy line: the panel, or its pull with no panel).
int read(int line);

// One chip-select assertion on SPI chip select `channel` (0 reaches the panel).
void spi_transfer(int channel, std::span<const std::uint8_t> bytes);
void sleep_logged(std::uint32_t ms);
void violation(const std::string& text);

}  // namespace vkernel::board
