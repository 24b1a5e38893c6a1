// The kernel front door's calls onto the board, as the lgpio stand-in makes them.
#include "board_adapter.h"

#include <atomic>

#include "board_state.h"

namespace vkernel::board {

namespace d = vboard::detail;
using Mode = d::Line::Mode;

namespace {

std::atomic<bool> g_entered{false};

d::Board& enter() {
    g_entered = true;
    return d::enter();
}

}  // namespace

bool started() { return g_entered; }

bool chip_open_fails() { return enter().options.faults & vboard::kFaultChipOpen; }

bool spi_open_fails() { return enter().options.faults & vboard::kFaultSpiOpen; }

void drive(int line, bool level) { enter().set_line(line, Mode::Output, level, true); }

void make_input(int line, int pull) {
    d::Board& b = enter();
    d::Line& state = b.lines[static_cast<std::size_t>(line)];
    if (pull >= 0) state.pull = pull;
    b.set_line(line, Mode::Input, state.latch, false);
}

void release(int line) {
    d::Board& b = enter();
    b.set_line(line, Mode::Unclaimed, b.lines[static_cast<std::size_t>(line)].latch, false);
}

int read(int line) { return enter().read_line(line); }

void spi_transfer(int channel, std::span<const std::uint8_t> bytes) {
    enter().spi_transfer(channel, bytes.data(), static_cast<int>(bytes.size()));
}

void sleep_logged(std::uint32_t ms) { enter().trace.add(vboard::EventKind::Sleep, ms); }

void violation(const std::string& text) { enter().trace.violation(text); }

}  // namespace vkernel::board
