// The one place where the kernel front door reaches the virtual board: the
// board entry points of board/board.h, as the lgpio stand-in calls them.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace vkernel::board {

// Lines of the header that the board models (Broadcom numbers 0..53).
inline constexpr int kHeaderLines = 54;

// Every call into the board starts with this one (the first starts the board
// from the environment); `text` is recorded when calls are recorded.
void call(const std::string& text);
// Whether a call has started the board in this process.
bool started();
// A setting's value as the board's messages show it (control characters escaped).
std::string shown(const std::string& text);
bool chip_open_fails();  // fault "chip-open"
bool spi_open_fails();   // fault "spi-open"
bool chip_denied();      // fault "chip-denied"
bool spi_denied();       // fault "spi-denied"
// The consumer that another program holds `line` under (fault "line-used"), or nullptr.
const char* line_used_by(int line);

// A line the program drives (claim or write) at `level`.
void drive(int line, bool level);
// A line turned into an input; `pull` is 1 (up), 0 (down or none) or -1 (kept as it is).
void make_input(int line, int pull);
// A line given back: nothing drives it any more.
void release(int line);
// The level the line reads (the busy line: the panel, or its pull with no panel).
int read(int line);
// Nanoseconds until `line` may change by itself: 0 when the next read may see
// it change, -1 when it will not change without the program (every line but
// the panel's busy line, and that one when it is low, stuck or asleep).
std::int64_t changes_in_ns(int line);
// The level the line has now, without a read's effects (a counted busy read,
// the trace).
int peek(int line);

// One chip-select assertion on SPI chip select `channel` (0 reaches the panel).
void spi_transfer(int channel, std::span<const std::uint8_t> bytes);
// A pause of the program that wire.log shows as "sleep MS"; returns after it.
void logged_sleep(double seconds);
void violation(const std::string& text);

}  // namespace vkernel::board
