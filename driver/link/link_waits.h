// The two waits both panel links share: the spin wait and the bounded busy
// wait.
//
// The busy wait gives up after EPD_BUSY_TIMEOUT_MS milliseconds (a compile
// definition from the build). Once one wait has run out, the run treats the
// panel as not responding: the message is printed that one time, and every
// later busy wait returns at once, so a program without a panel still reaches
// its end instead of hanging in its first wait.
#pragma once

#include <chrono>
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

// Forgets an earlier timeout, so the next busy wait reads the line again. The
// programs never call it; in-process tests do, between tests.
inline void reset_busy_timeout() { panel_not_responding = false; }

// Reads the busy line through `read_busy_line` without pause until it gives 0,
// or until kBusyTimeout has passed since the first read.
template <typename ReadBusyLine>
void wait_while_busy(ReadBusyLine read_busy_line) {
    if (panel_not_responding) {
        return;
    }
    const auto start = std::chrono::steady_clock::now();
    while (read_busy_line() != 0) {
        if (std::chrono::steady_clock::now() - start >= kBusyTimeout) {
            panel_not_responding = true;
            std::puts("e-Paper busy timeout!\r");
            return;
        }
    }
}

}  // namespace epd_wait
