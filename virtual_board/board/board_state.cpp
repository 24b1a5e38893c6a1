// The board's lines and their effects on the panel, the start of a run, and
// what the board does with what the panel reports.
#include "board/board_state.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "outputs/glass_png.h"
#include "outputs/out_dir.h"

namespace vboard::detail {

using board::LineMode;

namespace {

// The running program's name, for the header of the VCD.
std::string program_name() {
#ifdef __GLIBC__
    return program_invocation_short_name;
#else
    return {};
#endif
}

}  // namespace

void Board::reset(const Options& new_options) {
    options = new_options;
    started = true;
    run_process_ = ::getpid();
    ++run;
    clear_stop_signal();
    stop_signal_ = 0;
    no_files_reason_.clear();
    failed_png_.clear();
    png_error_.clear();
    failed_pngs_ = 0;
    sheet_error_.clear();
    busy_high_ = busy_noted_ = false;
    out_lock_.release();
    if (!options.out_dir.empty()) {
        std::string reason;
        if (out_lock_.take(options.out_dir, reason)) {
            remove_earlier_pictures(options.out_dir);
        } else {
            std::fprintf(stderr, "virtual board: %s: %s; no files written there\n", shown(options.out_dir).c_str(),
                         reason.c_str());
            no_files_reason_ = shown(options.out_dir) + ": " + reason;
            options.out_dir.clear();
        }
    }
    trace.start(options.out_dir.empty() ? std::string() : options.out_dir + "/" + kWireLogName, options.keep_events);
    trace.interrupt_after(options.interrupt_after_events, options.interrupt_signal);

    PanelModel::Config config;
    config.present = !(options.faults & kFaultNoPanel);
    config.stuck_busy = options.faults & kFaultStuckBusy;
    config.busy_reads = options.busy_reads;
    config.busy_in_time = options.panel_timing;
    config.switches = options.model;
    config.durations = options.durations;
    panel.power_on(config);

    lines = {};

    start_time_ = std::chrono::steady_clock::now();
    synced_wall_ns_ = 0;
    vcd.close();
    if (!options.vcd_file.empty()) vcd.open(options.vcd_file, wire_levels(), program_name());
    calls.start(options.record_calls, options.calls_file);  // a file that cannot be written is said on stderr
    finished_ = false;
}

void Board::byte_received(bool data, std::uint8_t value) { trace.add_byte(data, value); }

void Board::violation(std::string text) { trace.violation(std::move(text)); }

void Board::refreshed(std::uint8_t control, const Glass& glass) {
    std::string name = refresh_png_name(panel.refresh_count());
    std::string error;
    if (!options.out_dir.empty() && !write_glass_png(options.out_dir + "/" + name, glass, &error)) {
        // The first picture that fails is said; the summary counts the rest.
        if (failed_pngs_++ == 0) {
            std::fprintf(stderr, "virtual board: %s/%s: %s\n", shown(options.out_dir).c_str(), name.c_str(),
                         error.c_str());
            failed_png_ = name;
            png_error_ = error.empty() ? "not written" : error;
        }
    }
    trace.add(EventKind::Refresh, control, std::move(name));
}

void Board::note(std::string text, int count) { trace.note(std::move(text), count); }

std::int64_t Board::wall_ns() const {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start_time_).count();
}

void Board::catch_up() {
    const std::int64_t wall = wall_ns();
    panel.advance(wall - synced_wall_ns_);
    synced_wall_ns_ = wall;
}

std::int64_t Board::panel_now_ns() {
    catch_up();
    return panel.now_ns();
}

bool Board::glass_is_white() const {
    for (Ink ink : panel.glass())
        if (ink != Ink::White) return false;
    return true;
}

bool Board::panel_reset_level() const {
    const Line& line = lines[kResetLine];
    return line.mode == LineMode::Output ? line.latch : true;  // undriven: the panel's pull-up
}

bool Board::panel_dc() const {
    const Line& line = lines[kDcLine];
    return line.mode == LineMode::Output && line.latch;
}

WireLevels Board::wire_levels() const {
    WireLevels levels;
    const Line& cs = lines[kCe0Line];
    levels.cs = cs.mode == LineMode::Output ? cs.latch : true;  // the SPI device's CE0 idles high
    levels.dc = panel_dc();
    levels.rst = panel_reset_level();
    const Line& busy = lines[kBusyLine];
    if (busy.mode == LineMode::Output)
        levels.busy = busy.latch;
    else
        levels.busy = panel.present() ? panel.busy() : busy.pull != 0;
    return levels;
}

void Board::write_wires() { vcd.levels(wire_levels(), panel.now_ns()); }

void Board::note_long_busy() {
    const auto now = std::chrono::steady_clock::now();
    if (!busy_high_) {
        busy_high_ = true;
        busy_noted_ = false;
        busy_high_since_ = now;
        return;
    }
    if (busy_noted_ || now - busy_high_since_ <= options.busy_note_after) return;
    busy_noted_ = true;
    const long held =
        static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(now - busy_high_since_).count());
    const long limit = program_busy_limit_ms();
    const char* cause = (options.faults & kFaultStuckBusy) ? "fault stuck-busy"
                        : panel.present()                  ? "the panel"
                                                           : "no panel, busy pulled up";
    std::fflush(stdout);
    if (held < limit)
        std::fprintf(stderr, "virtual board: busy held high for %s (%s); the program's %s limit ends the wait in %s\n",
                     seconds_text(held).c_str(), cause, seconds_text(limit).c_str(),
                     seconds_text(limit - held).c_str());
    else
        std::fprintf(stderr, "virtual board: busy held high for %s (%s), past the program's %s limit\n",
                     seconds_text(held).c_str(), cause, seconds_text(limit).c_str());
}

bool Board::panel_selected(int chip_select) const {
    const Line& line = lines[kCe0Line];
    if (line.mode == LineMode::Output) return !line.latch;  // driven by hand
    return chip_select == 0;                                // the SPI device's own CE0
}

// A line's change reads the wall clock only when something takes the
// panel's time from it (the VCD, a reset pulse's end); the next byte or busy
// read catches the clock up to the same value, as it adds the wall time
// since the last catch-up however many there were.
void Board::set_line(int number, LineMode mode, bool latch, bool driven) {
    if (number == kResetLine || vcd.is_open()) catch_up();
    busy_high_ = false;  // anything else the program does ends a busy wait
    Line& line = lines[static_cast<std::size_t>(number)];
    if (number == kResetLine) {
        set_reset_line(mode, latch, driven);
    } else {
        line.mode = mode;
        line.latch = latch;
    }
    trace_wires();
}

void Board::set_reset_line(LineMode mode, bool latch, bool driven) {
    const bool before = panel_reset_level();
    Line& line = lines[kResetLine];
    line.mode = mode;
    line.latch = latch;
    const bool after = panel_reset_level();
    if (after != before || (driven && mode == LineMode::Output)) {
        trace.add(EventKind::Reset, after);
        panel.set_reset(after);
    }
}

void Board::set_pull(int number, bool up) {
    if (vcd.is_open()) catch_up();
    lines[static_cast<std::size_t>(number)].pull = up ? 1 : 0;
    trace_wires();  // with no panel the busy line reads its pull
}

void Board::spi_transfer(int chip_select, std::span<const std::uint8_t> bytes) {
    busy_high_ = false;
    const bool selected = panel_selected(chip_select);
    const bool dc = panel_dc();
    catch_up();
    if (vcd.is_open()) {
        // The device asserts CE0 itself unless line 8 is driven by hand.
        const bool device_cs = lines[kCe0Line].mode != LineMode::Output && chip_select == 0;
        vcd.transfer(bytes, device_cs, panel.now_ns());
    }
    const bool deaf = options.faults & kFaultDeafPanel;  // the bytes never reach the controller
    for (std::uint8_t byte : bytes) {
        panel.advance(PanelModel::kByteNs);  // the byte is in with its last bit
        if (!deaf) panel.clock_byte(byte, dc, selected);
    }
    trace_wires();  // a 0x12 or 0x20 raises busy
}

std::int64_t Board::busy_line_falls_in_ns() {
    if (lines[kBusyLine].mode != LineMode::Input || !panel.present()) return -1;
    catch_up();
    return panel.busy_falls_in_ns();
}

int Board::peek_line(int number) {
    const Line& line = lines[static_cast<std::size_t>(number)];
    if (line.mode == LineMode::Output) return line.latch;
    if (number != kBusyLine || !panel.present()) return line.pull;
    catch_up();
    return panel.busy() ? 1 : 0;
}

int Board::read_line(int number) {
    const Line& line = lines[static_cast<std::size_t>(number)];
    if (line.mode == LineMode::Output) return line.latch;
    if (number != kBusyLine) return line.pull;
    catch_up();
    // A read that ends a busy period moves the clock to its end: the wait
    // lasted that long, whatever the wall clock says.
    const int level = panel.present() ? panel.read_busy() : line.pull;
    if (level == 0) {
        trace.add(EventKind::Busy, 0);
        busy_high_ = false;
    } else {
        note_long_busy();
    }
    trace_wires();  // the panel may lower busy after this read
    return level;
}

}  // namespace vboard::detail
