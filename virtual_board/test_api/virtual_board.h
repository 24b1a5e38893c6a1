// The virtual board: a software model of the panel and its controller behind
// the stand-ins of the lgpio and wiringPi C APIs (lgpio.h, wiringPi.h,
// wiringPiSPI.h in this folder).
//
// The programs use it through the stand-ins only. In-process tests also use
// this C++ API: reset the board before each test, optionally with faults and an
// output directory, then read the trace, the RAMs and the glass.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <ostream>
#include <span>
#include <string>
#include <vector>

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

struct Options {
    std::string out_dir;  // where wire.log and the PNGs go; empty: no files
    unsigned faults = 0;
    bool record_calls = false;  // keep every stand-in call in api_calls()
    std::string calls_file;     // also write each call to this file, one a line; empty: none
    int busy_reads = 3;         // reads of the busy line that give 1 after a 0x12 or 0x20
    std::string vcd_file;       // Value Change Dump of the panel's lines, written as the run goes; empty: none
};

// A fresh board: pins unclaimed, panel powered off (RAMs zero, glass white,
// not asleep), empty trace, the given faults. Reads no environment.
void reset(const Options& options = {});

// Called once by the stand-ins on first use in a program: reset() from
// EPD_VIRTUAL_OUT (default "epd-virtual-out"), EPD_VIRTUAL_FAULTS,
// EPD_VIRTUAL_CALLS and EPD_VIRTUAL_VCD, and finish() at exit.
void ensure_started_from_environment();

// Writes contact-sheet.png (when there is an out directory and at least one
// refresh), the closing line of wire.log, the end of the VCD and the one-line
// summary on stderr. Idempotent; reset() starts a new run.
void finish();

// The panel-side trace: one event per wire.log line.
enum class EventKind { Reset, Cmd, Data, Busy, Sleep, Refresh, Violation };
struct Event {
    EventKind kind;
    std::uint32_t value = 0;  // Reset: level; Cmd/Data: byte; Sleep: ms; Refresh: control byte
    std::string text;         // Refresh: PNG file name; Violation: description
    bool operator==(const Event&) const = default;
};
const std::vector<Event>& events();
// When each event of events() happened, index for index.
const std::vector<std::chrono::steady_clock::time_point>& event_times();
// The wire.log form of one event: "cmd 3C", "busy", "refresh F7 refresh-001.png", ...
std::string log_line(const Event& event);
// Prints an event in its wire.log form (test failure messages use it).
inline std::ostream& operator<<(std::ostream& out, const Event& event) { return out << log_line(event); }

// Every stand-in call with its arguments, in order, e.g.
// "lgGpioClaimOutput(0, 0, 17, 0)", "pinMode(10, 1)", "wiringPiSPIDataRW(0, 1)".
// Buffers appear as their length only. Kept only with Options::record_calls.
const std::vector<std::string>& api_calls();

// Controller memory: 250 rows of 16 byte columns, byte (row, col) at 16*row+col.
using Ram = std::array<std::uint8_t, 4000>;
const Ram& ram24();
const Ram& ram26();

// The glass as a 250 x 122 landscape picture: pixel (x, y) at y * 250 + x.
enum class Ink : std::uint8_t { White, Black, Red };
inline constexpr int kGlassWidth = 250;
inline constexpr int kGlassHeight = 122;
using Glass = std::array<Ink, kGlassWidth * kGlassHeight>;
// The colour of each ink in the PNG files (red, green, blue), indexed by Ink.
inline constexpr std::array<std::array<std::uint8_t, 3>, 3> kInkRgb = {{{255, 255, 255}, {0, 0, 0}, {255, 0, 0}}};
const Glass& glass();
// The glass after each refresh that drove it, in order.
const std::vector<Glass>& refresh_glasses();

bool asleep();
int refresh_count();
int violation_count();
bool glass_is_white();

// The closing line of wire.log for the run so far:
// "end refreshes=N violations=N asleep=yes|no glass=white|mixed".
std::string end_line();

// PNG files of a glass (true colours: black, white, red).
bool write_png(const std::string& path, const Glass& glass);
bool read_png(const std::string& path, Glass& glass);

// contact-sheet.png: the glass after every refresh, in order, left to right
// and top to bottom, up to kSheetColumns to a row. Each glass is drawn at
// kSheetScale (one glass pixel, a kSheetScale x kSheetScale block of its
// colour) inside a one-pixel grey frame, under a label in Font24 (black
// ink): the refresh's number from 1 and its kind ("1 full", "4 base map",
// "7 0x97").
inline constexpr int kSheetColumns = 3;
inline constexpr int kSheetScale = 2;
inline constexpr int kSheetMargin = 16;       // around the sheet and between cells
inline constexpr int kSheetLabelHeight = 30;  // label band above each glass: 24 rows of text, 6 of space
inline constexpr int kSheetCellWidth = kGlassWidth * kSheetScale;
inline constexpr int kSheetCellHeight = kGlassHeight * kSheetScale;

struct SheetSize {
    int width;
    int height;
};
struct SheetCell {
    int label_x, label_y;  // top-left of the label's first character
    int glass_x, glass_y;  // top-left of the scaled glass
};
// The size of a sheet of `cells` refreshes (cells >= 1), and where cell
// `index` (0-based) lies on it.
SheetSize contact_sheet_size(int cells);
SheetCell contact_sheet_cell(int index, int cells);
// The label of refresh `number` (from 1) with refresh control byte `control`:
// F7 full, C7 fast, F4 base map, FF partial, any other byte its hex value.
std::string contact_sheet_label(int number, std::uint8_t control);
// Draws the sheet of `glasses` (with their control bytes) into a PNG file.
bool write_contact_sheet(const std::string& path, std::span<const Glass> glasses,
                         std::span<const std::uint8_t> controls);

}  // namespace vboard
