// The test API over the one board of the process.
#include "virtual_board.h"

#include "board/board_state.h"

namespace vboard {

namespace {
// detail::board() under another name: in namespace vboard, `board` is the
// front doors' namespace.
detail::Board& the_board() { return detail::board(); }
}  // namespace

void reset(const Options& options) { the_board().reset(options); }
void finish() { the_board().finish(); }

// The vectors, RAMs and glass come back by reference, with no copy made here, so a test that
// compares the state before and after a step should copy the first value.
const std::vector<Event>& events() { return the_board().trace.events(); }
const std::vector<std::chrono::steady_clock::time_point>& event_times() { return the_board().trace.times(); }
const std::vector<std::string>& api_calls() { return the_board().calls.calls(); }

const Ram& ram24() { return the_board().panel.ram24(); }
const Ram& ram26() { return the_board().panel.ram26(); }
const Glass& glass() { return the_board().panel.glass(); }
const std::vector<Glass>& refresh_glasses() { return the_board().panel.refresh_glasses(); }
bool asleep() { return the_board().panel.asleep(); }
int refresh_count() { return the_board().panel.refresh_count(); }
int violation_count() { return the_board().trace.violations(); }
int note_count() { return the_board().trace.notes(); }
std::int64_t panel_time_ns() { return the_board().panel.now_ns(); }
bool glass_is_white() { return the_board().glass_is_white(); }

std::string end_line() {
    // The braces make one argument, which selects the overload that formats the line, not this
    // function again. Values go by position, so swapping two counts would still compile: 3, 1, 0,
    // true, true stands for refreshes=3 violations=1 notes=0 asleep=yes glass=white.
    return vboard::end_line({refresh_count(), violation_count(), note_count(), asleep(), glass_is_white()});
}

}  // namespace vboard
