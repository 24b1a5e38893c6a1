#include "board/environment.h"

#include <cstdio>
#include <cstdlib>

#include "board/board_state.h"

namespace vboard {

namespace {

constexpr const char* kDefaultOutDir = "epd-virtual-out";

void finish_at_exit() { detail::board().finish(); }

}  // namespace

void ensure_started_from_environment() {
    detail::Board& board = detail::board();  // constructed before the exit handler is registered, so it outlives it
    if (board.started) return;
    Options options;
    const char* out = std::getenv("EPD_VIRTUAL_OUT");
    options.out_dir = out && *out ? out : kDefaultOutDir;
    if (const char* faults = std::getenv("EPD_VIRTUAL_FAULTS")) options.faults = parse_faults(faults);
    if (const char* calls = std::getenv("EPD_VIRTUAL_CALLS")) options.calls_file = calls;
    if (const char* vcd = std::getenv("EPD_VIRTUAL_VCD")) options.vcd_file = vcd;
    if (const char* interrupt = std::getenv("EPD_VIRTUAL_INTERRUPT"); interrupt && !parse_interrupt(interrupt, options))
        std::fprintf(stderr, "virtual board: EPD_VIRTUAL_INTERRUPT '%s' ignored (N, N:INT, N:TERM or N:HUP)\n",
                     interrupt);
    board.reset(options);
    std::atexit(finish_at_exit);
}

namespace detail {

Board& enter() {
    Board& b = board();
    if (!b.started) ensure_started_from_environment();
    return b;
}

}  // namespace detail

}  // namespace vboard
