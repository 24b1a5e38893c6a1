// What a Panel holds, and the check and the frame every operation on it runs
// in, for the panel's operations (panel.cpp) and its probe (panel_probe.cpp).
#pragma once

#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "epaper/error.hpp"
#include "epaper/panel.hpp"
#include "link.h"

namespace epaper {

// The longest wait a setting may ask for: its deadline is then far from the
// clock's end.
inline constexpr std::chrono::hours kLongestWait{1};

struct Panel::State {
    PanelConfig config;
    bool open = false;
    pid_t owner = 0;  // the process that opened the panel; only it drives the link
    // What the glass shows, as far as the library knows; valid only when known.
    std::vector<Ink> glass;
    // The 0x26 RAM equals the glass's black plane: partial refreshes may follow.
    bool old_picture_in_step = false;
    int partials_since_full = 0;
};

template <typename State>
void require_open(const State* state) {
    if (state != nullptr && state->open && state->owner != ::getpid())
        throw Error(ErrorKind::PanelClosed, "the panel was opened by process " + std::to_string(state->owner) +
                                                "; this process, forked from it, may not drive it");
    if (state == nullptr || !state->open) throw Error(ErrorKind::PanelClosed, "the panel is closed");
}

// Runs one operation's driver calls and throws its failure. After a failure
// the glass is unknown: the next partial refresh starts with a full one (every
// other operation initialises the panel anyway), and closing still puts a
// panel that was started to sleep. A stoppable operation asked to stop
// before it begins sends nothing.
template <typename State, typename Calls>
void run_operation(State& state, Calls&& calls, bool stoppable = true) {
    if (stoppable && stop_requested())
        throw Error(ErrorKind::Stopped, "stopped before the call, as asked (request_stop); nothing was sent");
    detail::begin_operation(stoppable);
    calls();
    if (detail::operation_failed()) {
        state.old_picture_in_step = false;
    }
    detail::end_operation();
}

}  // namespace epaper
