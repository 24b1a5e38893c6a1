// The doctor's checks of the panel itself, through libepaper: whether it
// answers a software reset (Panel::probe), and with --show a full refresh of
// a test pattern. Both throw Interrupted when a stop was asked for.
#pragma once

#include <cstdio>

#include "findings.h"

namespace epd_doctor {

// Where a stop that waits for the panel's busy line says so ("interrupted:
// waiting for the panel's refresh to end (at most N s)"): standard output
// beside the text report, standard error beside the JSON one.
void set_stop_notices(std::FILE* stream);

// A reset pulse, then 0x12: BUSY must rise at once and fall soon after; the
// panel is opened here (on the chip found) and kept open in `f.panel`.
CheckResult check_panel(Findings& f);
// One full refresh of the test pattern, then sleep.
CheckResult check_show(Findings& f);

}  // namespace epd_doctor
