// The library's panel link: the driver's link contract (epd_link.h) over
// lgpio, for one open panel at a time, with a busy wait that sleeps.
//
// The driver's calls carry no results, so the link notes the first failure
// of an operation (a transfer lgpio refused, a busy wait past the limit) and
// makes every later call of that operation do nothing; end_operation throws it.
#pragma once

#include <chrono>

#include "epaper/panel.hpp"

namespace epaper::detail {

struct LinkSettings {
    int gpio_chip;  // -1: as the demos choose
    int spi_speed_hz;
    std::chrono::milliseconds busy_limit;
    BusyWait busy_wait;
    StopWaitNotice stop_wait_notice;
};

// Throws Error(LinkSetup) when something cannot be opened (all of it is then
// closed again) or a panel is already open.
void link_open(const LinkSettings& settings);
void link_close() noexcept;

// A stoppable operation fails at the driver's first safe point after a
// request_stop (Error(Stopped)); sleeping and closing are not stoppable.
void begin_operation(bool stoppable = true) noexcept;
// Throws the operation's failure, if it had one. A stopped operation leaves
// the driver's panel state as it was at the safe point where it stopped (the
// driver notes 0x12 and 0x10 also when the link, failed, sent nothing).
void end_operation();
// Whether the operation has failed so far (its later calls do nothing).
bool operation_failed() noexcept;

// The busy line's level now, 0 or 1; -1 when it cannot be read (the
// operation then fails with Error(LinkSetup)).
int read_busy() noexcept;

std::chrono::microseconds last_busy_wait() noexcept;
bool waits_on_edges() noexcept;

// The GPIO chip the demos open: 4 when a line of /proc/cpuinfo names a "Pi 5", else 0.
int demo_gpio_chip();

}  // namespace epaper::detail
