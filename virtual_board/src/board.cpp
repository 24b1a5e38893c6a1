// The board shared by both stand-ins, its start from the environment, its
// trace and the C++ API of virtual_board.h.
#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "board_state.h"

namespace vboard {
namespace detail {

namespace {

// Set by reset(), so a program that resets the board itself first keeps the environment from being
// read later.
bool g_started = false;

constexpr const char* kDefaultOutDir = "epd-virtual-out";
constexpr const char* kContactSheet = "contact-sheet.png";

// refresh-<one or more digits>.png
bool is_refresh_png(const std::string& name) {
    constexpr std::string_view kPrefix = "refresh-", kSuffix = ".png";
    // The two fixed parts take 12 characters, so "refresh-.png" is refused here. Without the
    // length test its empty number would pass, as all_of is true for an empty range.
    if (name.size() <= kPrefix.size() + kSuffix.size() || !name.starts_with(kPrefix) || !name.ends_with(kSuffix))
        return false;
    const std::string_view number =
        std::string_view(name).substr(kPrefix.size(), name.size() - kPrefix.size() - kSuffix.size());
    return std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The out directory exists afterwards and holds no PNGs of an earlier run
// (refresh pictures or contact sheet).
bool prepare_out_dir(const std::string& dir) {
    namespace fs = std::filesystem;
    std::error_code error;
    fs::create_directories(dir, error);
    // This test decides, not the result of create_directories, which is also false when the
    // directory was already there. The error_code forms keep these calls from throwing on file
    // system errors.
    if (!fs::is_directory(dir, error)) return false;
    for (const auto& entry : fs::directory_iterator(dir, error)) {
        const std::string name = entry.path().filename().string();
        // A subdirectory stays even if its name matches.
        if (entry.is_regular_file(error) && (is_refresh_png(name) || name == kContactSheet))
            fs::remove(entry.path(), error);
    }
    return true;
}

// The running program's name, for the header of the VCD.
std::string program_name() {
#ifdef __GLIBC__
    return program_invocation_short_name;
#else
    return {};
#endif
}

}  // namespace

// Uses only the low eight bits, always as two digits: 0x3C gives "3C", 5 gives "05" and 0x1FF
// gives "FF".
std::string hex_byte(std::uint32_t value) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    return {kDigits[(value >> 4) & 0xF], kDigits[value & 0xF]};
}

// --- Trace -----------------------------------------------------------------

void Trace::start(const std::string& wire_log_path) {
    // The lists and the count start again even when the path is empty; the trace is then kept in
    // memory only.
    events_.clear();
    times_.clear();
    violations_ = 0;
    if (log_.is_open()) log_.close();
    log_.clear();
    if (!wire_log_path.empty()) {
        log_.open(wire_log_path, std::ios::out | std::ios::trunc);
        if (!log_) std::fprintf(stderr, "virtual board: cannot write %s\n", wire_log_path.c_str());
    }
}

// events_ and times_ grow together, so the same index in both means the same event. The log line
// is made from the stored event because text has been moved away by then.
void Trace::add(EventKind kind, std::uint32_t value, std::string text) {
    events_.push_back(Event{kind, value, std::move(text)});
    times_.push_back(std::chrono::steady_clock::now());
    if (log_.is_open()) log_ << log_line(events_.back()) << '\n';
}

// Violations have their own counter, so the totals need no search through the events. One added
// through add() directly would not be counted.
void Trace::violation(std::string text) {
    ++violations_;
    add(EventKind::Violation, 0, std::move(text));
}

void Trace::close(const std::string& last_line) {
    if (!log_.is_open()) return;
    log_ << last_line << '\n';
    log_.close();
}

// --- Handles ---------------------------------------------------------------

int HandleTable::open() {
    // The lowest free number is given out again: with 0, 1 and 2 open, closing 1 makes the next
    // open return 1. The table grows only when no slot is free.
    for (std::size_t i = 0; i < open_.size(); ++i) {
        if (!open_[i]) {
            open_[i] = true;
            return static_cast<int>(i);
        }
    }
    open_.push_back(true);
    return static_cast<int>(open_.size() - 1);
}

// False for a number that was never given out and for a second close of the same handle.
bool HandleTable::close(int handle) {
    if (!is_open(handle)) return false;
    open_[static_cast<std::size_t>(handle)] = false;
    return true;
}

bool HandleTable::is_open(int handle) const {
    return handle >= 0 && static_cast<std::size_t>(handle) < open_.size() && open_[static_cast<std::size_t>(handle)];
}

// --- Board -----------------------------------------------------------------

Board& board() {
    // Built on the first call, which fixes its place in the order of destruction at exit;
    // ensure_started_from_environment relies on that.
    static Board instance;
    return instance;
}

// Gives the board ready for use: the first call starts it from the environment unless reset() has
// already run.
Board& enter() {
    if (!g_started) ensure_started_from_environment();
    return board();
}

void record_call(Board& b, const char* format, ...) {
    // Tested before formatting, so a call costs next to nothing when no one wants the record.
    if (!b.recording()) return;
    char text[256];
    va_list args;
    va_start(args, format);
    // The text is cut at 255 characters, as the last byte holds the terminator.
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    b.record(text);
}

// The list in memory and the calls file are independent; either, both or neither may be on.
void Board::record(const char* call) {
    if (options.record_calls) calls.emplace_back(call);
    if (calls_out.is_open()) calls_out << call << '\n';
}

// Starts a new run on the same object. The order matters: the out directory is settled before the
// trace and the panel take it, and lines and panel are set before the VCD opens, since its first
// levels are read from both.
void Board::reset(const Options& new_options) {
    options = new_options;
    if (!options.out_dir.empty() && !prepare_out_dir(options.out_dir)) {
        std::fprintf(stderr, "virtual board: cannot create %s; no files written\n", options.out_dir.c_str());
        // An empty out_dir stands for "write no files there" from here on: it switches off
        // wire.log and the contact sheet and changes the closing summary.
        options.out_dir.clear();
    }
    trace.start(options.out_dir.empty() ? std::string() : options.out_dir + "/wire.log");

    PanelModel::Config config;
    config.present = !(options.faults & kFaultNoPanel);
    config.stuck_busy = options.faults & kFaultStuckBusy;
    config.busy_reads = options.busy_reads;
    config.out_dir = options.out_dir;
    panel.power_on(config);

    lines = {};
    chips.clear();
    spis.clear();
    serials.clear();
    i2cs.clear();
    spi_channel.clear();
    wiringpi_ready = false;
    wiringpi_spi = {};

    start_time = std::chrono::steady_clock::now();
    vcd.close();
    if (!options.vcd_file.empty() && !vcd.open(options.vcd_file, start_time, wire_levels(), program_name()))
        std::fprintf(stderr, "virtual board: cannot write %s\n", options.vcd_file.c_str());

    calls.clear();
    if (calls_out.is_open()) calls_out.close();
    calls_out.clear();
    if (!options.calls_file.empty()) {
        calls_out.open(options.calls_file, std::ios::out | std::ios::trunc);
        if (!calls_out) std::fprintf(stderr, "virtual board: cannot write %s\n", options.calls_file.c_str());
    }
    // Lets finish() work once more for the new run.
    finished = false;
}

void Board::finish() {
    // A call by the program and the one at exit may both come; only the first writes the closing
    // lines and the summary.
    if (finished) return;
    finished = true;
    // Runs before the totals are taken, so that the contact sheet, the closing line and the
    // summary report the panel's final state.
    panel.finish();
    write_contact_sheet();
    trace.close(end_line());
    vcd.close();
    if (calls_out.is_open()) calls_out.close();
    // The program's own output first, so that a terminal or a pipe shows the
    // summary after it; flushing changes nothing of what was printed.
    std::fflush(stdout);
    std::fprintf(stderr, "virtual board: %d refreshes, %d violations, panel %s, glass %s; %s%s\n",
                 panel.refresh_count(), trace.violations(), panel.asleep() ? "asleep" : "awake",
                 glass_is_white() ? "white" : "mixed",
                 options.out_dir.empty() ? "no files written" : "wire.log and PNGs in ", options.out_dir.c_str());
}

bool Board::panel_reset_level() const {
    const Line& line = lines[kResetLine];
    return line.mode == Line::Mode::Output ? line.latch : true;  // undriven: the panel's pull-up
}

// An undriven line counts as low here, while an undriven reset line counts as high.
bool Board::panel_dc() const {
    const Line& line = lines[kDcLine];
    return line.mode == Line::Mode::Output && line.latch;
}

void Board::write_contact_sheet() const {
    if (options.out_dir.empty() || panel.refresh_count() == 0) return;
    // One control byte for each traced refresh, in trace order, to go with the pictures of the
    // glass.
    std::vector<std::uint8_t> controls;
    for (const Event& event : trace.events())
        if (event.kind == EventKind::Refresh) controls.push_back(static_cast<std::uint8_t>(event.value));
    const std::string path = options.out_dir + "/" + kContactSheet;
    if (!vboard::write_contact_sheet(path, panel.refresh_glasses(), controls))
        std::fprintf(stderr, "virtual board: cannot write %s\n", path.c_str());
}

WireLevels Board::wire_levels() const {
    WireLevels levels;
    const Line& cs = lines[kCe0Line];
    levels.cs = cs.mode == Line::Mode::Output ? cs.latch : true;  // the SPI device's CE0 idles high
    levels.dc = panel_dc();
    levels.rst = panel_reset_level();
    const Line& busy = lines[kBusyLine];
    // A program that drives this line itself sees its own level. Otherwise the panel sets it, and
    // with no panel present the pull decides.
    if (busy.mode == Line::Mode::Output)
        levels.busy = busy.latch;
    else
        levels.busy = panel.present() ? panel.busy() : busy.pull != 0;
    return levels;
}

void Board::trace_wires() {
    if (vcd.is_open()) vcd.levels(wire_levels(), std::chrono::steady_clock::now());
}

bool Board::panel_selected(int channel) const {
    const Line& line = lines[kCe0Line];
    // Driven by hand, a low level selects the panel whatever the channel is.
    if (line.mode == Line::Mode::Output) return !line.latch;  // driven by hand
    return channel == 0;                                      // the SPI device's own CE0
}

void Board::set_line(int number, Line::Mode mode, bool latch, bool driven) {
    // Taken before the line changes, so that a change of mode counts as well as a change of level:
    // going from undriven (high) to an output at low gives "reset 0".
    const bool before = panel_reset_level();
    Line& line = lines[static_cast<std::size_t>(number)];
    line.mode = mode;
    line.latch = latch;
    if (number == kResetLine) {
        const bool after = panel_reset_level();
        // A driven write is traced even when the level stays the same, so writing 1 twice gives
        // two "reset 1" lines. Letting go of a high line changes nothing and is not traced.
        if (after != before || (driven && mode == Line::Mode::Output)) {
            trace.add(EventKind::Reset, after);
            panel.set_reset(after);
        }
    }
    trace_wires();
}

void Board::spi_transfer(int channel, const std::uint8_t* bytes, int count) {
    // Chip select and D/C are read once and hold for all bytes of the transfer.
    const bool selected = panel_selected(channel);
    const bool dc = panel_dc();
    if (vcd.is_open()) {
        // The device asserts CE0 itself unless line 8 is driven by hand.
        const bool device_cs = lines[kCe0Line].mode != Line::Mode::Output && channel == 0;
        vcd.transfer({bytes, static_cast<std::size_t>(count)}, device_cs, std::chrono::steady_clock::now());
    }
    for (int i = 0; i < count; ++i) panel.clock_byte(bytes[i], dc, selected);
    trace_wires();  // a 0x12 or 0x20 raises busy
}

// An output reads back its own latch, and an input other than busy reads its pull. Only the busy
// input asks the panel.
int Board::read_line(int number) {
    const Line& line = lines[static_cast<std::size_t>(number)];
    if (line.mode == Line::Mode::Output) return line.latch;
    if (number != kBusyLine) return line.pull;
    const int level = panel.present() ? panel.read_busy() : line.pull;
    // Each read that finds the line low adds an event, so a loop that polls for the end of busy
    // shows up as one event per low read.
    if (level == 0) trace.add(EventKind::Busy, 0);
    trace_wires();  // the panel may lower busy after this read
    return level;
}

}  // namespace detail

// --- C++ API -----------------------------------------------------------------

unsigned parse_faults(const std::string& spec) {
    static constexpr std::pair<const char*, Fault> kNames[] = {
        {"chip-open", kFaultChipOpen}, {"spi-open", kFaultSpiOpen},     {"setup", kFaultSetup},
        {"no-panel", kFaultNoPanel},   {"stuck-busy", kFaultStuckBusy},
    };
    unsigned faults = 0;
    std::size_t start = 0;
    // The piece after a trailing comma is still visited, as an empty one. The loop ends because
    // start becomes size + 1 after the last piece.
    while (start <= spec.size()) {
        std::size_t end = spec.find(',', start);
        if (end == std::string::npos) end = spec.size();
        std::string name = spec.substr(start, end - start);
        const auto first = name.find_first_not_of(" \t");
        const auto last = name.find_last_not_of(" \t");
        // Blanks around a name are dropped, and a piece of blanks alone becomes empty and is
        // skipped: "setup, ,spi-open" sets two faults and reports nothing.
        name = first == std::string::npos ? std::string() : name.substr(first, last - first + 1);
        if (!name.empty()) {
            bool known = false;
            for (const auto& [text, fault] : kNames) {
                if (name == text) {
                    faults |= fault;
                    known = true;
                }
            }
            // An unknown name is only reported; the other names in the list still count.
            if (!known) std::fprintf(stderr, "virtual board: unknown fault '%s' ignored\n", name.c_str());
        }
        start = end + 1;
    }
    return faults;
}

void reset(const Options& options) {
    detail::g_started = true;
    detail::board().reset(options);
}

void ensure_started_from_environment() {
    if (detail::g_started) return;
    Options options;
    const char* out = std::getenv("EPD_VIRTUAL_OUT");
    // A variable that is set but empty counts as unset, so the default directory is used.
    options.out_dir = out && *out ? out : detail::kDefaultOutDir;
    if (const char* faults = std::getenv("EPD_VIRTUAL_FAULTS")) options.faults = parse_faults(faults);
    if (const char* calls = std::getenv("EPD_VIRTUAL_CALLS")) options.calls_file = calls;
    if (const char* vcd = std::getenv("EPD_VIRTUAL_VCD")) options.vcd_file = vcd;
    detail::board();  // constructed before finish() is registered, so it outlives it
    reset(options);
    // Registered once, as the test at the top lets only one call get this far. A start through
    // reset() alone does not register it.
    std::atexit(finish);
}

void finish() { detail::board().finish(); }

const std::vector<Event>& events() { return detail::board().trace.events(); }

// Entry i is the time at which entry i of events() was added.
const std::vector<std::chrono::steady_clock::time_point>& event_times() { return detail::board().trace.times(); }

// Cmd, Data and Refresh show value as two hex digits, Reset and Sleep in decimal: a Cmd of 18
// gives "cmd 12", a Sleep of 18 gives "sleep 18".
std::string log_line(const Event& event) {
    switch (event.kind) {
        case EventKind::Reset: return "reset " + std::to_string(event.value);
        case EventKind::Cmd: return "cmd " + detail::hex_byte(event.value);
        case EventKind::Data: return "data " + detail::hex_byte(event.value);
        case EventKind::Busy: return "busy";
        case EventKind::Sleep: return "sleep " + std::to_string(event.value);
        case EventKind::Refresh: return "refresh " + detail::hex_byte(event.value) + " " + event.text;
        case EventKind::Violation: return "violation " + event.text;
    }
    return {};
}

// This is the board's own list: reset() empties it and a newly recorded call may move its strings,
// so a caller that needs them longer must copy them.
const std::vector<std::string>& api_calls() { return detail::board().calls; }

const Ram& ram24() { return detail::board().panel.ram24(); }
const Ram& ram26() { return detail::board().panel.ram26(); }
const Glass& glass() { return detail::board().panel.glass(); }
const std::vector<Glass>& refresh_glasses() { return detail::board().panel.refresh_glasses(); }
bool asleep() { return detail::board().panel.asleep(); }
int refresh_count() { return detail::board().panel.refresh_count(); }
int violation_count() { return detail::board().trace.violations(); }

bool glass_is_white() {
    const Glass& g = glass();
    for (Ink ink : g)
        if (ink != Ink::White) return false;
    return true;
}

// Reads the board as it is at the time of the call, so a line made before finish() may differ from
// the one in wire.log.
std::string end_line() {
    return "end refreshes=" + std::to_string(refresh_count()) + " violations=" + std::to_string(violation_count()) +
           " asleep=" + (asleep() ? "yes" : "no") + " glass=" + (glass_is_white() ? "white" : "mixed");
}

}  // namespace vboard
