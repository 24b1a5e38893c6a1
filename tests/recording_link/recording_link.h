// A panel link for tests and benchmarks that records what the driver sends
// through it: it always counts, and on request also writes every call down as
// a line of text, pauses included.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace recording_link {

struct Counts {
    std::uint64_t commands = 0;
    std::uint64_t data = 0;
    std::uint64_t busy_waits = 0;
    std::uint64_t reset_writes = 0;
    std::uint64_t spin_units = 0;   // delay_xms, not waited
    std::uint64_t delay_units = 0;  // delay, not waited
    std::uint32_t checksum = 0;     // of every byte, so the sends cannot be optimised away

    std::uint64_t bytes() const { return commands + data; }
};

Counts& counts();

// The calls since the last reset, when it turned writing down on: "cmd 12",
// "data F9", "busy", "reset 0", "spin 10" (delay_xms), "delay 10", "exit" (EPD_GPIO_Exit).
const std::vector<std::string>& calls();

// Zeroes the counts and forgets the calls. With `write_calls` off (so for the
// allocation test, which must see none) the calls are not written down.
void reset(bool write_calls = false);

}  // namespace recording_link
