// What an orderly stop must leave in wire.log, worked out from the clean
// run's wire.log: where the next safe point after an event lies, and what the
// panel's state is there.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace epd_test {

// The number of lines of `clean` (a whole run's wire.log without its end
// line) that are sent before the run, signalled right after line `event`
// (from 1), reaches its next safe point. What may still come: the data bytes
// of a command of fixed length, the rest of a reset pulse, busy waits, pauses
// and the refresh (with its notes) that a 0x20 already started; a command, a
// RAM data byte or the start of a reset pulse is a safe point.
std::size_t lines_to_safe_point(const std::vector<std::string>& clean, std::size_t event);

// For a program on libepaper, which sends a command's data bytes together
// as SPI transfers of up to `block` bytes: the line that ends the transfer
// holding line `event` (from 1), where a stop asked during it is first seen;
// `event` itself for a line that is not a data byte. A run of data lines
// that nothing else comes between is one command's data, in blocks.
std::size_t end_of_transfer(const std::vector<std::string>& clean, std::size_t event, std::size_t block = 4096);

// Whether a run signalled right after line `event` meets, before its safe
// point at `lines`, a busy wait that has to wait (the panel busy after a 0x12
// or a 0x20), which says at once that the stop waits for it.
bool waits_before_safe_point(const std::vector<std::string>& clean, std::size_t event, std::size_t lines);

// Whether the first `lines` lines of `clean` end at a safe point.
bool at_safe_point(const std::vector<std::string>& clean, std::size_t lines);

// The panel after the first `lines` lines: whether it was initialised (0x12)
// and is awake (not since put to sleep by 0x10 0x01, or woken again by a reset).
struct PanelAfter {
    bool initialised = false;
    bool awake = false;
};
PanelAfter panel_after(const std::vector<std::string>& clean, std::size_t lines);

// The refresh lines among the first `lines`.
int refreshes_in(const std::vector<std::string>& clean, std::size_t lines);

}  // namespace epd_test
