// The kernel front door's calls onto the board.
#include "board_adapter.h"

#include <atomic>

#include "board/board.h"
#include "board/board_state.h"

namespace vkernel::board {

namespace b = vboard::board;

namespace {
constexpr int kBusyLine = 24;
// Atomic, so that started() can be asked on one thread while another is inside call().
std::atomic<bool> g_started{false};
// The faults this front door meets, declared before the program's first call.
[[maybe_unused]] const bool kFaultsDeclared =
    (b::front_door_meets(vboard::kFaultChipOpen | vboard::kFaultSpiOpen | vboard::kFaultChipDenied |
                         vboard::kFaultSpiDenied | vboard::kFaultLineUsed),
     true);
}  // namespace

void call(const std::string& text) {
    // The text goes in as an argument, not as the format, so a '%' in it is recorded as it stands.
    b::call("%s", text.c_str());
    // Set only once the board's call has returned, so a true started() means that the first call
    // has been through the board.
    g_started = true;
}

bool started() { return g_started; }

std::string shown(const std::string& text) { return vboard::shown(text); }

bool chip_open_fails() { return b::has_fault(vboard::kFaultChipOpen); }

bool spi_open_fails() { return b::has_fault(vboard::kFaultSpiOpen); }

bool chip_denied() { return b::has_fault(vboard::kFaultChipDenied); }

bool spi_denied() { return b::has_fault(vboard::kFaultSpiDenied); }

const char* line_used_by(int line) { return b::line_used_by(line); }

void drive(int line, bool level) { b::drive_line(line, level); }

void make_input(int line, int pull) {
    // The pull is set before the mode, so the line becomes an input with its new pull already in
    // place; -1 skips this step and the earlier pull stays.
    if (pull >= 0) b::set_pull(line, pull == 1);
    b::set_line_mode(line, b::LineMode::Input);
}

void release(int line) { b::set_line_mode(line, b::LineMode::Unclaimed); }

int read(int line) { return b::read_line(line); }

int peek(int line) { return b::peek_line(line); }

// The -1 for other lines tells edge_ppoll that no change is due, so they never shorten its sleep.
std::int64_t changes_in_ns(int line) { return line == kBusyLine ? b::busy_line_falls_in_ns() : -1; }

void spi_transfer(int channel, std::span<const std::uint8_t> bytes) { b::spi_transfer(channel, bytes); }

void logged_sleep(double seconds) { b::logged_sleep(seconds); }

// Unlike its neighbours this one goes through the board's state, straight to the trace that
// wire.log and the summary's count come from.
void violation(const std::string& text) { vboard::detail::enter().trace.violation(text); }

}  // namespace vkernel::board
