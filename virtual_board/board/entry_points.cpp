// The board's entry points for the front doors (board.h).
#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <thread>

#include "board/board.h"
#include "board/board_state.h"

namespace vboard {

namespace {
// Hands the front doors' calls to the one board of the process through enter(), so whichever call
// comes first starts the run. front_door_meets is the exception: it only gathers bits and starts
// nothing. The start reads those bits once, for its line on stderr, so a front door has to name
// its faults before its first other call.
constinit unsigned front_door_fault_bits = 0;
}  // namespace

unsigned detail::front_door_faults() { return front_door_fault_bits; }

namespace board {

using detail::enter;

void front_door_meets(unsigned faults) { front_door_fault_bits |= faults; }

namespace {

// The formatting, out of call(): a call that is not recorded then sets up no
// text buffer.
[[gnu::noinline]] void record(detail::Board& b, const char* format, va_list args) {
    // A longer call is cut to 255 characters and the terminator.
    char text[256];
    std::vsnprintf(text, sizeof text, format, args);
    b.calls.add(text);
}

}  // namespace

void call(const char* format, ...) {
    detail::Board& b = enter();
    // enter() has to come first, as the start of the run decides whether calls are recorded.
    if (!b.calls.recording()) [[likely]]
        return;
    va_list args;
    va_start(args, format);
    record(b, format, args);
    va_end(args);
}

unsigned run() { return enter().run; }
bool has_fault(Fault fault) { return (enter().options.faults & fault) != 0; }

// The text belongs to the board's options, so a later reset can invalidate the pointer.
const char* line_used_by(int line) {
    const Options& options = enter().options;
    if (!(options.faults & kFaultLineUsed)) return nullptr;
    for (const UsedLine& used : options.used_lines)
        if (used.line == line) return used.consumer.c_str();
    return nullptr;
}

LineMode line_mode(int line) { return enter().lines[static_cast<std::size_t>(line)].mode; }
bool line_latch(int line) { return enter().lines[static_cast<std::size_t>(line)].latch; }

void drive_line(int line, bool level) { enter().set_line(line, LineMode::Output, level, true); }

void set_line_mode(int line, LineMode mode) {
    detail::Board& b = enter();
    b.set_line(line, mode, b.lines[static_cast<std::size_t>(line)].latch, mode == LineMode::Output);
}

// Only stores the level, with no event and no VCD sample; on a line that is not an output, a later
// set_line_mode to Output drives it.
void set_latch(int line, bool level) { enter().lines[static_cast<std::size_t>(line)].latch = level; }
void set_pull(int line, bool up) { enter().set_pull(line, up); }
int read_line(int line) { return enter().read_line(line); }
std::int64_t busy_line_falls_in_ns() { return enter().busy_line_falls_in_ns(); }
int peek_line(int line) { return enter().peek_line(line); }

void spi_transfer(int chip_select, std::span<const std::uint8_t> bytes) { enter().spi_transfer(chip_select, bytes); }

void logged_sleep(double seconds) {
    // A negative or NaN pause becomes 0 and is still logged; 0.25 s is logged as 250.
    const double pause = seconds > 0 ? seconds : 0.0;
    enter().trace.add(EventKind::Sleep, static_cast<std::uint32_t>(std::lround(pause * 1000.0)));
    if (pause > 0) std::this_thread::sleep_for(std::chrono::duration<double>(pause));
}

void quiet_sleep_ms(unsigned ms) {
    // Starts the run before the pause, so that the pause counts on the panel's clock.
    enter();
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

}  // namespace board

}  // namespace vboard
