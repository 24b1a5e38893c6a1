// The doctor's checks, in order: board and system, GPIO chip, the panel's
// lines, SPI, the busy line's level, whether the panel answers, and with
// --show a full refresh of a test pattern. Each gives one result; a check
// whose prerequisites failed is skipped and says which.
#pragma once

#include <functional>
#include <vector>

#include "report.h"

namespace epd_doctor {

struct CheckRun {
    std::vector<CheckResult> results;
    // The signal (SIGINT, SIGTERM, SIGHUP) that stopped the run, if one did:
    // the results are those of the checks before it.
    Interruption stopped;
};

// Runs every check, handing each result to `done` as soon as it is known.
// Nothing is sent to the panel unless the GPIO chip, line and SPI checks
// passed; a panel that was woken is left asleep and the link closed, also
// when a signal stops the run (from its start, through libepaper's
// stop_on_signals).
CheckRun run_checks(bool show, const std::function<void(const CheckResult&)>& done);

}  // namespace epd_doctor
