// The two waits both panel links share: the spin wait and the bounded busy
// wait.
//
// The busy wait gives up after EPD_BUSY_TIMEOUT_MS milliseconds (a compile
// definition from the build). Once one wait has run out, the run treats the
// panel as not responding: the message is printed that one time, and every
// later busy wait returns at once, so a program without a panel still reaches
// its end instead of hanging in its first wait. A link whose busy line was
// never set up gives up at its first wait without reading (give_up_on_panel).
#pragma once

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>

#ifndef EPD_BUSY_TIMEOUT_MS
#error "the build defines EPD_BUSY_TIMEOUT_MS, the limit of one busy wait in milliseconds"
#endif

namespace epd_wait {

inline constexpr std::uint32_t kSpinCountPerUnit = 12000;

// `units` times a count-down from 12,000 to 0. The counter is volatile so that
// an optimising compiler keeps every step; no clock is read and nothing sleeps.
inline void spin(std::uint32_t units) {
    for (; units != 0; --units) {
        volatile std::uint32_t count = kSpinCountPerUnit;
        while (count != 0) {
            count = count - 1;
        }
    }
}

inline constexpr std::chrono::milliseconds kBusyTimeout{EPD_BUSY_TIMEOUT_MS};

// Set when a busy wait has run out; from then on busy waits return at once.
inline bool panel_not_responding = false;

// Set (from a signal handler) when a stop has been asked for; a busy wait that
// sees it says once that the stop waits for the panel.
inline volatile std::sig_atomic_t stop_asked = 0;
inline bool stop_announced = false;

// Forgets an earlier timeout and stop, so the next busy wait reads the line
// again. The programs never call it; in-process tests do, between tests.
inline void reset_busy_timeout() {
    panel_not_responding = false;
    stop_asked = 0;
    stop_announced = false;
}

// The run gives up on the panel: the message, once, and no more waiting.
inline void give_up_on_panel() {
    if (panel_not_responding) {
        return;
    }
    panel_not_responding = true;
    std::puts("e-Paper busy timeout!\r");
}

// A stop asked for while the panel is busy takes effect when the wait ends:
// says so at once, with the time the wait may still take.
inline void announce_stop(std::chrono::nanoseconds left) {
    stop_announced = true;
    const auto seconds = std::chrono::ceil<std::chrono::seconds>(left).count();
    std::printf("interrupted: waiting for the panel's refresh to end (at most %lld s)\n",
                static_cast<long long>(seconds < 1 ? 1 : seconds));
    std::fflush(stdout);
}

// Reads the busy line through `read_busy_line` without pause until it gives 0,
// or until kBusyTimeout has passed since the first read. A read taken before
// the deadline may be old by the time the clock says it has passed (the
// process was stopped in between), so the line is read once more after the
// deadline, and only a busy line then ends the wait as a timeout. `Clock` is
// the steady clock; tests put one of their own in its place.
template <typename Clock = std::chrono::steady_clock, typename ReadBusyLine>
void wait_while_busy(ReadBusyLine read_busy_line) {
    if (panel_not_responding) {
        return;
    }
    const auto start = Clock::now();
    while (read_busy_line() != 0) {
        const auto waited = Clock::now() - start;
        if (stop_asked != 0 && !stop_announced) {
            announce_stop(std::chrono::duration_cast<std::chrono::nanoseconds>(kBusyTimeout - waited));
        }
        if (waited >= kBusyTimeout) {
            if (read_busy_line() != 0) {
                give_up_on_panel();
            }
            return;
        }
    }
}

}  // namespace epd_wait
