// What a front door (a stand-in of a GPIO library, or any other way in) calls
// of the board: the header's GPIO lines in Broadcom numbers, SPI transfers on
// a chip select, pauses, and the record of its own calls. A front door keeps
// its own handles and numbering and turns each of its calls into these.
#pragma once

#include <cstdint>
#include <span>

#include "board/options.h"

namespace vboard::board {

inline constexpr int kLineCount = 54;  // lines 0..53
enum class LineMode : std::uint8_t { Unclaimed, Input, Output };

// Every front-door call starts with this: on a program's first call the board
// starts from the environment (and finishes at exit); then the call, formatted
// like printf ("lgGpioWrite(0, 25, 1)"), is recorded when calls are recorded.
void call(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The faults (kFault... bits) that a front door can meet, beyond those of the
// panel, which every program meets. Each front door declares them before the
// program's first call (a static initialiser), so that the board can name a
// fault of the run that this program never meets.
void front_door_meets(unsigned faults);

// The number of the board's current run. It changes with every reset, when a
// front door forgets its handles and set-up.
unsigned run();
bool has_fault(Fault fault);
// The consumer that holds `line` for another program (fault "line-used"), or
// nullptr when the line is free of it.
const char* line_used_by(int line);

LineMode line_mode(int line);
// The level a line drives as an output, kept while it is not one.
bool line_latch(int line);

// The program drives `line` at `level` (a claim as an output, or a write).
void drive_line(int line, bool level);
// The line takes `mode` and keeps its latch; as an output it drives the latch
// at once (a claim by the program).
void set_line_mode(int line, LineMode mode);
// Sets the level the line will drive once it is an output, while it is not one.
void set_latch(int line, bool level);
// The level an undriven input reads: up 1, otherwise 0.
void set_pull(int line, bool up);
// A read of a line: an output reads its latch, the busy line the panel (or its
// pull with no panel), other inputs their pull.
int read_line(int line);
// Nanoseconds until the busy line may fall by itself, for a front door that
// sleeps until an edge: 0 when the next read may see it fall, -1 when it
// will not fall without the program (it is low, stuck, the panel asleep or
// missing, or the line is not an input).
std::int64_t busy_line_falls_in_ns();
// The level a read of the line would see now, without the read's effects
// (a counted busy read, the trace).
int peek_line(int line);

// `bytes` clocked out on SPI chip select `chip_select` (0 is CE0, the
// panel's), at the data/command level of line 25.
void spi_transfer(int chip_select, std::span<const std::uint8_t> bytes);

// A pause that wire.log shows as "sleep MS" (rounded to milliseconds).
void logged_sleep(double seconds);
// A pause that wire.log does not show.
void quiet_sleep_ms(unsigned ms);

}  // namespace vboard::board
