// A panel link that only counts what the driver sends through it.
#pragma once

#include <cstdint>

namespace counting_link {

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
void reset();

}  // namespace counting_link
