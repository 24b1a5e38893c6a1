// The board shared by both stand-ins, its start from the environment, its
// trace and the C++ API of virtual_board.h.
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "board_state.h"

namespace vboard {
namespace detail {

namespace {

bool g_started = false;

constexpr const char* kDefaultOutDir = "epd-virtual-out";

bool is_refresh_png(const std::string& name) {
    return name.size() == 15 && name.rfind("refresh-", 0) == 0 && name.substr(11) == ".png";
}

// The out directory exists afterwards and holds no PNGs of an earlier run.
bool prepare_out_dir(const std::string& dir) {
    namespace fs = std::filesystem;
    std::error_code error;
    fs::create_directories(dir, error);
    if (!fs::is_directory(dir, error)) return false;
    for (const auto& entry : fs::directory_iterator(dir, error)) {
        if (entry.is_regular_file(error) && is_refresh_png(entry.path().filename().string()))
            fs::remove(entry.path(), error);
    }
    return true;
}

}  // namespace

std::string hex_byte(std::uint32_t value) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    return {kDigits[(value >> 4) & 0xF], kDigits[value & 0xF]};
}

// --- Trace -----------------------------------------------------------------

void Trace::start(const std::string& wire_log_path) {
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

void Trace::add(EventKind kind, std::uint32_t value, std::string text) {
    events_.push_back(Event{kind, value, std::move(text)});
    times_.push_back(std::chrono::steady_clock::now());
    if (log_.is_open()) log_ << log_line(events_.back()) << '\n';
}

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
    for (std::size_t i = 0; i < open_.size(); ++i) {
        if (!open_[i]) {
            open_[i] = true;
            return static_cast<int>(i);
        }
    }
    open_.push_back(true);
    return static_cast<int>(open_.size() - 1);
}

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
    static Board instance;
    return instance;
}

Board& enter() {
    if (!g_started) ensure_started_from_environment();
    return board();
}

void record_call(Board& b, const char* format, ...) {
    if (!b.recording()) return;
    char text[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    b.record(text);
}

void Board::record(const char* call) {
    if (options.record_calls) calls.emplace_back(call);
    if (calls_out.is_open()) calls_out << call << '\n';
}

void Board::reset(const Options& new_options) {
    options = new_options;
    if (!options.out_dir.empty() && !prepare_out_dir(options.out_dir)) {
        std::fprintf(stderr, "virtual board: cannot create %s; no files written\n", options.out_dir.c_str());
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

    calls.clear();
    if (calls_out.is_open()) calls_out.close();
    calls_out.clear();
    if (!options.calls_file.empty()) {
        calls_out.open(options.calls_file, std::ios::out | std::ios::trunc);
        if (!calls_out) std::fprintf(stderr, "virtual board: cannot write %s\n", options.calls_file.c_str());
    }
    finished = false;
}

void Board::finish() {
    if (finished) return;
    finished = true;
    panel.finish();
    trace.close(end_line());
    if (calls_out.is_open()) calls_out.close();
    std::fprintf(stderr, "virtual board: %d refreshes, %d violations, panel %s, glass %s; %s%s\n",
                 panel.refresh_count(), trace.violations(), panel.asleep() ? "asleep" : "awake",
                 glass_is_white() ? "white" : "mixed",
                 options.out_dir.empty() ? "no files written" : "wire.log and PNGs in ", options.out_dir.c_str());
}

bool Board::panel_reset_level() const {
    const Line& line = lines[kResetLine];
    return line.mode == Line::Mode::Output ? line.latch : true;  // undriven: the panel's pull-up
}

bool Board::panel_dc() const {
    const Line& line = lines[kDcLine];
    return line.mode == Line::Mode::Output && line.latch;
}

bool Board::panel_selected(int channel) const {
    const Line& line = lines[kCe0Line];
    if (line.mode == Line::Mode::Output) return !line.latch;  // driven by hand
    return channel == 0;                                      // the SPI device's own CE0
}

void Board::set_line(int number, Line::Mode mode, bool latch, bool driven) {
    const bool before = panel_reset_level();
    Line& line = lines[static_cast<std::size_t>(number)];
    line.mode = mode;
    line.latch = latch;
    if (number != kResetLine) return;
    const bool after = panel_reset_level();
    if (after != before || (driven && mode == Line::Mode::Output)) {
        trace.add(EventKind::Reset, after);
        panel.set_reset(after);
    }
}

void Board::spi_transfer(int channel, const std::uint8_t* bytes, int count) {
    const bool selected = panel_selected(channel);
    const bool dc = panel_dc();
    for (int i = 0; i < count; ++i) panel.clock_byte(bytes[i], dc, selected);
}

int Board::read_line(int number) {
    const Line& line = lines[static_cast<std::size_t>(number)];
    if (line.mode == Line::Mode::Output) return line.latch;
    if (number != kBusyLine) return line.pull;
    const int level = panel.present() ? panel.read_busy() : line.pull;
    if (level == 0) trace.add(EventKind::Busy, 0);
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
    while (start <= spec.size()) {
        std::size_t end = spec.find(',', start);
        if (end == std::string::npos) end = spec.size();
        std::string name = spec.substr(start, end - start);
        const auto first = name.find_first_not_of(" \t");
        const auto last = name.find_last_not_of(" \t");
        name = first == std::string::npos ? std::string() : name.substr(first, last - first + 1);
        if (!name.empty()) {
            bool known = false;
            for (const auto& [text, fault] : kNames) {
                if (name == text) {
                    faults |= fault;
                    known = true;
                }
            }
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
    options.out_dir = out && *out ? out : detail::kDefaultOutDir;
    if (const char* faults = std::getenv("EPD_VIRTUAL_FAULTS")) options.faults = parse_faults(faults);
    if (const char* calls = std::getenv("EPD_VIRTUAL_CALLS")) options.calls_file = calls;
    detail::board();  // constructed before finish() is registered, so it outlives it
    reset(options);
    std::atexit(finish);
}

void finish() { detail::board().finish(); }

const std::vector<Event>& events() { return detail::board().trace.events(); }

const std::vector<std::chrono::steady_clock::time_point>& event_times() { return detail::board().trace.times(); }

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

std::string end_line() {
    return "end refreshes=" + std::to_string(refresh_count()) + " violations=" + std::to_string(violation_count()) +
           " asleep=" + (asleep() ? "yes" : "no") + " glass=" + (glass_is_white() ? "white" : "mixed");
}

}  // namespace vboard
