// The virtual board as in-process tests use it: reset the board before each
// test (with faults, an out directory, a call record or a VCD as needed),
// drive it through the front doors (lgpio.h, wiringPi.h, wiringPiSPI.h), then
// read the trace, the calls, the RAMs and the glass. The programs never use
// this header. The pictures' own readers and the contact sheet's geometry are
// in outputs/glass_png.h and outputs/contact_sheet.h.
#pragma once

#include <chrono>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "board/environment.h"
#include "board/options.h"
#include "model/panel_types.h"
#include "outputs/wire_log.h"

namespace vboard {

// A fresh board: pins unclaimed, panel powered off (RAMs zero, glass white,
// not asleep), empty trace, the given faults. Reads no environment.
void reset(const Options& options = {});

// Writes contact-sheet.png (when there is an out directory and at least one
// refresh), the closing line of wire.log, the end of the VCD and the one-line
// summary on stderr. Idempotent; reset() starts a new run.
void finish();

// The panel-side trace: one event per wire.log line.
const std::vector<Event>& events();
// When each event of events() happened, index for index.
const std::vector<std::chrono::steady_clock::time_point>& event_times();
// Prints an event in its wire.log form (test failure messages use it).
inline std::ostream& operator<<(std::ostream& out, const Event& event) { return out << log_line(event); }

// Every front-door call with its arguments, in order, e.g.
// "lgGpioClaimOutput(0, 0, 17, 0)", "pinMode(10, 1)", "wiringPiSPIDataRW(0, 1)".
// Buffers appear as their length only. Kept only with Options::record_calls.
const std::vector<std::string>& api_calls();

// The panel's state now.
const Ram& ram24();
const Ram& ram26();
const Glass& glass();
// The glass after each refresh that drove it, in order.
const std::vector<Glass>& refresh_glasses();
bool asleep();
int refresh_count();
int violation_count();
// The note lines so far.
int note_count();
// The modelled clock: how long the run so far would have taken on a panel, in ns.
std::int64_t panel_time_ns();
bool glass_is_white();

// The closing line of wire.log for the run so far:
// "end refreshes=N violations=N notes=N asleep=yes|no glass=white|mixed".
std::string end_line();

}  // namespace vboard
