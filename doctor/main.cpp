// epaper_doctor: finds out, on the Pi, why the panel does not answer.
//
// Runs its checks in order (checks.h) and prints one line a check, `ok`,
// `warn` or `FAIL` with what it saw, and for warn and FAIL a line of what to
// do; then a summary line. --json prints the same as one JSON object instead.
// Exit status: 0 when no check failed (warnings allowed), 1 when one did, 2
// for a bad option, 128 + the signal when SIGINT, SIGTERM or SIGHUP stopped
// it (an awake panel put to sleep first; with --json the object records the
// stop and the checks done before it). Without --show it takes a few seconds
// and sends the panel only a reset, a software reset and deep sleep.
#include <cstdio>
#include <string>
#include <string_view>

#include "checks.h"
#include "panel_checks.h"
#include "report.h"

#ifndef EPD_DOCTOR_VERSION
#error "the build defines EPD_DOCTOR_VERSION"
#endif

namespace {

constexpr int kExitBadOption = 2;

constexpr const char* kUsage =
    "usage: epaper_doctor [--show] [--json]\n"
    "Checks, on the Raspberry Pi the 2.13-inch e-paper panel is wired to, why the panel does not answer:\n"
    "the board, the GPIO chip, the panel's lines (GPIO 17, 24, 25), SPI (/dev/spidev0.0), the busy line\n"
    "and whether the panel answers a software reset. Each check prints ok, warn or FAIL with what it saw,\n"
    "and for warn and FAIL what to do.\n"
    "  --show      then one full refresh of a test pattern (about 15 s), and sleep\n"
    "  --json      print the results as one JSON object instead\n"
    "  --help, --version\n"
    "Exit status: 0 no check failed (warnings allowed), 1 a check failed, 2 a bad option,\n"
    "128 + the signal when Ctrl-C, kill or a hang-up stopped it (the panel left asleep).\n";

}  // namespace

int main(int argc, char** argv) {
    bool show = false;
    bool json = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (arg == "--version") {
            std::puts("epaper_doctor " EPD_DOCTOR_VERSION);
            return 0;
        }
        if (arg == "--show") {
            show = true;
        } else if (arg == "--json") {
            json = true;
        } else {
            std::fprintf(stderr, "epaper_doctor: unknown option '%s' (epaper_doctor --help shows the usage)\n", argv[i]);
            return kExitBadOption;
        }
    }
    const auto print = [&](const epd_doctor::CheckResult& result) {
        if (json) return;
        std::fputs(epd_doctor::result_lines(result).c_str(), stdout);
        std::fflush(stdout);
    };
    // Standard output holds the JSON object alone.
    epd_doctor::set_stop_notices(json ? stderr : stdout);
    const auto run = epd_doctor::run_checks(show, print);
    const auto& results = run.results;
    const int status = run.stopped.signal != 0 ? 128 + run.stopped.signal : epd_doctor::exit_status(results);
    if (json)
        std::puts(epd_doctor::json_report(results, EPD_DOCTOR_VERSION, status, run.stopped).c_str());
    else if (run.stopped.signal != 0)
        std::puts(epd_doctor::interrupted_line(run.stopped).c_str());
    else
        std::puts(epd_doctor::summary_line(results).c_str());
    return status;
}
