// How a run of the board is set up: its faults and where its files go. A
// program gets them from the environment, a test passes them to reset().
#pragma once

#include <chrono>
#include <csignal>
#include <cstddef>
#include <string>

namespace vboard {

// Faults, as named in EPD_VIRTUAL_FAULTS (comma-separated).
enum Fault : unsigned {
    kFaultChipOpen = 1u << 0,   // "chip-open": every lgGpiochipOpen fails
    kFaultSpiOpen = 1u << 1,    // "spi-open": lgSpiOpen fails
    kFaultSetup = 1u << 2,      // "setup": wiringPiSetup returns -1
    kFaultNoPanel = 1u << 3,    // "no-panel": nothing on the wires, busy reads the pull level
    kFaultStuckBusy = 1u << 4,  // "stuck-busy": busy never falls
};

// Parses "chip-open,stuck-busy"; unknown names are reported on stderr and ignored.
unsigned parse_faults(const std::string& spec);
// "chip-open" for kFaultChipOpen, and so on.
const char* fault_name(Fault fault);
inline constexpr Fault kAllFaults[] = {kFaultChipOpen, kFaultSpiOpen, kFaultSetup, kFaultNoPanel, kFaultStuckBusy};

struct Options {
    std::string out_dir;  // where wire.log and the PNGs go; empty: no files
    unsigned faults = 0;
    bool record_calls = false;  // keep every front-door call in api_calls()
    std::string calls_file;     // also write each call to this file, one a line; empty: none
    int busy_reads = 3;         // reads of the busy line that give 1 after a 0x12 or 0x20
    std::string vcd_file;       // Value Change Dump of the panel's lines, written as the run goes; empty: none
    // The board raises `interrupt_signal` in the program right after the
    // trace's event number `interrupt_after_events` (from 1); 0: never. For
    // tests of a program's orderly stop at a chosen point of its run.
    std::size_t interrupt_after_events = 0;
    int interrupt_signal = SIGINT;
    // A busy wait that the board holds high for longer than this is said on
    // stderr (a healthy colour refresh takes well under it).
    std::chrono::milliseconds busy_note_after{20000};
};

// Parses "N", "N:INT", "N:TERM" or "N:HUP" (EPD_VIRTUAL_INTERRUPT) into the
// interrupt settings of `options`; false, leaving them, if it is none of those.
bool parse_interrupt(const std::string& spec, Options& options);

}  // namespace vboard
