#include "board/environment.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "board/board_state.h"
#include "file_size_signal.h"
#include "outputs/out_dir.h"

namespace vboard {

namespace {

constexpr const char* kDefaultOutDir = "epd-virtual-out";

// The exit status tells whether a signal stopped the run (glibc's on_exit).
#ifdef __GLIBC__
void finish_at_exit(int status, void*) { detail::board().finish(status); }
#else
void finish_at_exit() { detail::board().finish(); }
#endif

// The running program's name, for the line below.
const char* program_name() {
#ifdef __GLIBC__
    return program_invocation_short_name;
#else
    return "this program";
#endif
}

// One line on stderr when faults or settings are active, so that a run that
// cannot be seen says at its start what it will do.
void say_what_the_run_does(const Options& options) {
    std::vector<std::string> clauses;
    std::string names;
    for (const Fault fault : kAllFaults) {
        if (!(options.faults & fault)) continue;
        if (fault == kFaultLineUsed) {
            for (const UsedLine& used : options.used_lines)
                names += (names.empty() ? "" : ", ") + std::string("line-used:") + std::to_string(used.line) + ":" +
                         used.consumer;
        } else {
            names += (names.empty() ? "" : ", ") + std::string(fault_name(fault));
        }
    }
    if (!names.empty()) clauses.push_back("faults " + names);
    if (const std::string model = model_settings_text(options.model, options.durations, options.panel_timing);
        !model.empty())
        clauses.push_back(model);
    // The faults of the panel apply to every program; the others only to a
    // front door that meets them.
    const unsigned met = detail::front_door_faults();
    if (met != 0) {
        for (const Fault fault : kAllFaults) {
            if ((options.faults & fault) && !(met & fault) && fault != kFaultNoPanel && fault != kFaultStuckBusy &&
                fault != kFaultDeafPanel)
                clauses.push_back(std::string("fault '") + fault_name(fault) + "' does not apply to " + program_name());
        }
    }
    const std::string limit = detail::seconds_text(detail::program_busy_limit_ms());
    if (options.faults & kFaultStuckBusy)
        clauses.push_back("busy waits run to the " + limit + " limit");
    else if (options.faults & kFaultNoPanel)
        clauses.push_back("busy reads its pull: with a pull-up, busy waits run to the " + limit + " limit");
    if (!options.calls_file.empty()) clauses.push_back("calls recorded in " + shown(options.calls_file));
    if (!options.vcd_file.empty()) clauses.push_back("trace of the lines in " + shown(options.vcd_file));
    if (options.interrupt_after_events != 0)
        clauses.push_back("SIG" + signal_name(options.interrupt_signal) + " raised after event " +
                          std::to_string(options.interrupt_after_events));
    if (clauses.empty()) return;
    std::string line = "virtual board: ";
    for (std::size_t i = 0; i < clauses.size(); ++i) line += (i ? "; " : "") + clauses[i];
    std::fflush(stdout);
    std::fprintf(stderr, "%s\n", line.c_str());
}

// A trace or call record that would share a file with another output would
// mangle both: the setting is refused, in one line, and that file not written.
void refuse_shared_files(Options& options) {
    const auto refuse = [](const char* variable, std::string& value, const std::string& why) {
        std::fprintf(stderr, "virtual board: %s '%s' ignored (%s)\n", variable, shown(value).c_str(), why.c_str());
        value.clear();
    };
    for (const auto& [variable, value] :
         {std::pair{"EPD_VIRTUAL_VCD", &options.vcd_file}, std::pair{"EPD_VIRTUAL_CALLS", &options.calls_file}}) {
        if (const std::string name = detail::out_dir_file_named_by(options.out_dir, *value); !name.empty())
            refuse(variable, *value, "it names the out directory's " + name);
    }
    if (detail::same_file(options.vcd_file, options.calls_file))
        refuse("EPD_VIRTUAL_CALLS", options.calls_file, "it names the file of EPD_VIRTUAL_VCD");
}

}  // namespace

void ensure_started_from_environment() {
    detail::Board& board = detail::board();  // constructed before the exit handler is registered, so it outlives it
    if (board.started) return;
    Options options;
    const char* out = std::getenv("EPD_VIRTUAL_OUT");
    options.out_dir = out && *out ? out : kDefaultOutDir;
    options.keep_events = false;  // a program's trace goes to wire.log only
    if (const char* faults = std::getenv("EPD_VIRTUAL_FAULTS")) {
        options.faults = parse_faults(faults);
        options.used_lines = parse_used_lines(faults);
    }
    if (const char* calls = std::getenv("EPD_VIRTUAL_CALLS")) options.calls_file = calls;
    if (const char* vcd = std::getenv("EPD_VIRTUAL_VCD")) options.vcd_file = vcd;
    if (const char* model = std::getenv("EPD_VIRTUAL_MODEL")) options.model = parse_model_switches(model);
    if (const char* durations = std::getenv("EPD_VIRTUAL_DURATIONS"))
        options.durations = parse_durations(durations, options.durations);
    if (const char* timing = std::getenv("EPD_VIRTUAL_TIMING")) options.panel_timing = parse_panel_timing(timing);
    if (const char* interrupt = std::getenv("EPD_VIRTUAL_INTERRUPT"); interrupt && !parse_interrupt(interrupt, options))
        std::fprintf(stderr,
                     "virtual board: EPD_VIRTUAL_INTERRUPT '%s' ignored (N, N:INT, N:TERM, N:HUP or N:STOP; N from 1)\n",
                     shown(interrupt).c_str());
    refuse_shared_files(options);
    say_what_the_run_does(options);
    epd_host::turn_file_size_signal_into_error();  // before the first file is opened
    board.reset(options);
    detail::watch_stop_signals();
#ifdef __GLIBC__
    on_exit(finish_at_exit, nullptr);
#else
    std::atexit(finish_at_exit);
#endif
}

}  // namespace vboard
