// epaper_replay: a capture of the panel's lines (a Value Change Dump from a
// logic analyser, or the virtual board's own trace) put through the virtual
// board's panel model. It writes what a virtual run writes (wire.log, one PNG
// per refresh, the contact sheet, the summary line) and prints one line per
// finding: the protocol rules the wire broke, the controller's write-mode SPI
// timing where the capture resolves it, and how long the panel held busy.
#pragma once

#include <string>
#include <vector>

#include "capture_timing.h"

namespace epd_replay {

// Exit statuses.
inline constexpr int kExitClean = 0;       // no violation
inline constexpr int kExitViolations = 1;  // violations found
inline constexpr int kExitBadInput = 2;    // bad options or input (nothing written), or files not written whole
// Stopped by a signal: 128 + its number, nothing written.

// The whole program: arguments as main gets them (without the program name);
// findings on standard output, progress, errors and the summary on standard
// error.
int replay_main(const std::vector<std::string>& args);

}  // namespace epd_replay
