// How a run of the board is set up: its faults and where its files go. A
// program gets them from the environment, a test passes them to reset().
#pragma once

#include <chrono>
#include <csignal>
#include <cstddef>
#include <string>
#include <vector>

#include "model/panel_settings.h"
#include "outputs/shown_text.h"

namespace vboard {

// Faults, as named in EPD_VIRTUAL_FAULTS (comma-separated).
enum Fault : unsigned {
    kFaultChipOpen = 1u << 0,   // "chip-open": every lgGpiochipOpen fails
    kFaultSpiOpen = 1u << 1,    // "spi-open": lgSpiOpen fails
    kFaultSetup = 1u << 2,      // "setup": wiringPiSetup returns -1
    kFaultNoPanel = 1u << 3,    // "no-panel": nothing on the wires, busy reads the pull level
    kFaultStuckBusy = 1u << 4,  // "stuck-busy": busy never falls
    kFaultChipDenied = 1u << 5, // "chip-denied": the GPIO chip is not open to the user (EACCES)
    kFaultSpiDenied = 1u << 6,  // "spi-denied": the SPI device is not open to the user (EACCES)
    kFaultDeafPanel = 1u << 7,  // "deaf-panel": powered, busy low, but no byte reaches the controller
    kFaultLineUsed = 1u << 8,   // "line-used:N:CONSUMER": another program holds line N
};

// A line that another program holds (fault "line-used:25:other-program"): the
// kernel reports it used by that consumer, and a claim of it is EBUSY.
struct UsedLine {
    int line = 0;
    std::string consumer;
    bool operator==(const UsedLine&) const = default;
};


// Parses "chip-open,stuck-busy"; unknown names are reported on stderr, once
// each, and ignored.
// A "line-used:N:CONSUMER" item (N a header line 0..53, CONSUMER 1 to 31
// printable characters) sets kFaultLineUsed; a malformed one is reported and
// ignored.
unsigned parse_faults(const std::string& spec);
// The "line-used" items of the same list, in order, each line once (the last
// item for a line wins); malformed ones are left out (parse_faults reports them).
std::vector<UsedLine> parse_used_lines(const std::string& spec);
// "chip-open" for kFaultChipOpen, and so on.
const char* fault_name(Fault fault);
inline constexpr Fault kAllFaults[] = {kFaultChipOpen,   kFaultSpiOpen,    kFaultSetup,     kFaultNoPanel, kFaultStuckBusy,
                                       kFaultChipDenied, kFaultSpiDenied, kFaultDeafPanel, kFaultLineUsed};

// EPD_VIRTUAL_MODEL: "partial-copy,reset-defaults" to ModelSwitch bits;
// unknown names are reported on stderr, once each, and ignored, and
// "no-partial-copy", the default now, is said to be so.
unsigned parse_model_switches(const std::string& spec);
// EPD_VIRTUAL_DURATIONS: "full=2000,partial=300" (decimal milliseconds, a
// fraction allowed: "2000.5"; kinds reset, load, full, partial) over
// `durations`; a bad item is reported on stderr, once each, and ignored.
BusyDurations parse_durations(const std::string& spec, BusyDurations durations);
// EPD_VIRTUAL_TIMING: "panel" holds busy in wall time; an empty value is the
// default, anything else is reported on stderr and ignored.
bool parse_panel_timing(const std::string& spec);
// The model's settings that differ from its defaults, as clauses of the
// board's start line ("model partial-copy; durations full=2000 ms; timing
// panel: ..."); empty when all are the defaults.
std::string model_settings_text(unsigned switches, const BusyDurations& durations, bool panel_timing);

struct Options {
    std::string out_dir;  // where wire.log and the PNGs go; empty: no files
    unsigned faults = 0;
    std::vector<UsedLine> used_lines;  // with kFaultLineUsed: the lines other programs hold
    bool record_calls = false;  // keep every front-door call in api_calls()
    bool keep_events = true;    // keep the trace in memory for events(); off, a byte that no file
                                // asks for costs the model's work only
    std::string calls_file;     // also write each call to this file, one a line; empty: none
    int busy_reads = 3;         // reads of the busy line that give 1 after a 0x12 or 0x20
    std::string vcd_file;       // Value Change Dump of the panel's lines, written as the run goes; empty: none
    unsigned model = 0;         // ModelSwitch bits: assumptions turned the other way
    BusyDurations durations{};  // how long each kind of busy period lasts on a panel
    bool panel_timing = false;  // busy held for its modelled duration in wall time too
    // The board raises `interrupt_signal` in the program right after the
    // trace's event number `interrupt_after_events` (from 1); 0: never. For
    // tests of a program's orderly stop at a chosen point of its run.
    std::size_t interrupt_after_events = 0;
    int interrupt_signal = SIGINT;
    // A busy wait that the board holds high for longer than this is said on
    // stderr (a healthy colour refresh takes well under it).
    std::chrono::milliseconds busy_note_after{20000};
};

// Parses "N", "N:INT", "N:TERM", "N:HUP" or "N:STOP" (EPD_VIRTUAL_INTERRUPT,
// N from 1) into the interrupt settings of `options`; false, leaving them, if
// it is none of those. STOP stops the program there (SIGSTOP), so that a test
// can send a real signal from outside at that point and continue it.
bool parse_interrupt(const std::string& spec, Options& options);

}  // namespace vboard
