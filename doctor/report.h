// The doctor's findings: one result a check, and the report made of them, as
// text lines for a person or one JSON object for scripts and bug reports.
#pragma once

#include <string>
#include <vector>

namespace epd_doctor {

enum class Status { Ok, Warn, Fail, Skipped };

struct CheckResult {
    std::string name;    // "board", "GPIO chip", ...
    Status status = Status::Ok;
    std::string saw;     // what the check saw, or for skipped why it did not run
    std::string advice;  // what to do, for warn and FAIL
};

// How a stop signal ended a run.
struct Interruption {
    int signal = 0;            // 0: none did
    std::string during;        // the check under way, whose result is not given
    bool put_to_sleep = false;  // the stop found the panel awake and put it to sleep
};

// "ok", "warn", "FAIL", "skipped".
const char* status_word(Status status);

// The check's line, and for warn and FAIL the line of what to do.
std::string result_lines(const CheckResult& result);
// "all 6 checks ok", "6 checks ok, 1 warning: busy line",
// "3 checks failed: GPIO chip, lines, SPI; 2 skipped".
std::string summary_line(const std::vector<CheckResult>& results);
// "interrupted: panel put to sleep", or "interrupted" when the panel was not awake.
std::string interrupted_line(const Interruption& stopped);
// The same results as one JSON object, on one line; with `stopped` the
// interruption too ("interrupted": null when the run was not interrupted).
std::string json_report(const std::vector<CheckResult>& results, const std::string& version, int exit_status,
                        const Interruption& stopped = {});
// 1 when any check failed, else 0.
int exit_status(const std::vector<CheckResult>& results);

}  // namespace epd_doctor
