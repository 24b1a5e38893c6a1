// The fuzz build's waits: delay() and delay_xms() return at once. Linked into
// the driver's fuzz target ahead of the link's archive, they take the place of
// its spin waits (link_wiringpi_waits.cpp), so an input's time goes to the
// driver's streams and the panel model rather than to counting.
//
// The steady clock is replaced too: each reading is one millisecond after the
// one before. A busy wait that cannot end (the panel asleep) then runs out
// after a few hundred reads instead of a second of wall time, and an input
// runs the same each time it is replayed. The fuzzer's own timers do not use
// this clock.
#include <chrono>
#include <cstdint>

#include "epd_link.h"

extern "C" void delay(unsigned int) {}

void delay_xms(std::uint32_t) {}

#ifdef __GLIBCXX__
std::chrono::steady_clock::time_point std::chrono::steady_clock::now() noexcept {
    static std::int64_t readings = 0;
    return time_point(std::chrono::milliseconds(++readings));
}
#endif
