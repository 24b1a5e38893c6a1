// The board's lines and their effects on the panel, the start of a run, and
// what the board does with what the panel reports.
#include "board/board_state.h"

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

Board& board() {
    static Board instance;
    return instance;
}

void Board::reset(const Options& new_options) {
    options = new_options;
    started = true;
    ++run;
    if (!options.out_dir.empty() && !prepare_out_dir(options.out_dir)) {
        std::fprintf(stderr, "virtual board: cannot create %s; no files written\n", options.out_dir.c_str());
        options.out_dir.clear();
    }
    trace.start(options.out_dir.empty() ? std::string() : options.out_dir + "/" + kWireLogName);
    trace.interrupt_after(options.interrupt_after_events, options.interrupt_signal);

    PanelModel::Config config;
    config.present = !(options.faults & kFaultNoPanel);
    config.stuck_busy = options.faults & kFaultStuckBusy;
    config.busy_reads = options.busy_reads;
    panel.power_on(config);

    lines = {};

    start_time_ = std::chrono::steady_clock::now();
    vcd.close();
    if (!options.vcd_file.empty() && !vcd.open(options.vcd_file, start_time_, wire_levels(), program_name()))
        std::fprintf(stderr, "virtual board: cannot write %s\n", options.vcd_file.c_str());

    if (!calls.start(options.record_calls, options.calls_file))
        std::fprintf(stderr, "virtual board: cannot write %s\n", options.calls_file.c_str());
    finished_ = false;
}

void Board::byte_received(bool data, std::uint8_t value) { trace.add(data ? EventKind::Data : EventKind::Cmd, value); }

void Board::violation(std::string text) { trace.violation(std::move(text)); }

void Board::refreshed(std::uint8_t control, const Glass& glass) {
    std::string name = refresh_png_name(panel.refresh_count());
    if (!options.out_dir.empty() && !write_glass_png(options.out_dir + "/" + name, glass))
        std::fprintf(stderr, "virtual board: cannot write %s/%s\n", options.out_dir.c_str(), name.c_str());
    trace.add(EventKind::Refresh, control, std::move(name));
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

void Board::trace_wires() {
    if (vcd.is_open()) vcd.levels(wire_levels(), std::chrono::steady_clock::now());
}

bool Board::panel_selected(int chip_select) const {
    const Line& line = lines[kCe0Line];
    if (line.mode == LineMode::Output) return !line.latch;  // driven by hand
    return chip_select == 0;                                // the SPI device's own CE0
}

void Board::set_line(int number, LineMode mode, bool latch, bool driven) {
    const bool before = panel_reset_level();
    Line& line = lines[static_cast<std::size_t>(number)];
    line.mode = mode;
    line.latch = latch;
    if (number == kResetLine) {
        const bool after = panel_reset_level();
        if (after != before || (driven && mode == LineMode::Output)) {
            trace.add(EventKind::Reset, after);
            panel.set_reset(after);
        }
    }
    trace_wires();
}

void Board::set_pull(int number, bool up) {
    lines[static_cast<std::size_t>(number)].pull = up ? 1 : 0;
    trace_wires();  // with no panel the busy line reads its pull
}

void Board::spi_transfer(int chip_select, std::span<const std::uint8_t> bytes) {
    const bool selected = panel_selected(chip_select);
    const bool dc = panel_dc();
    if (vcd.is_open()) {
        // The device asserts CE0 itself unless line 8 is driven by hand.
        const bool device_cs = lines[kCe0Line].mode != LineMode::Output && chip_select == 0;
        vcd.transfer(bytes, device_cs, std::chrono::steady_clock::now());
    }
    for (std::uint8_t byte : bytes) panel.clock_byte(byte, dc, selected);
    trace_wires();  // a 0x12 or 0x20 raises busy
}

int Board::read_line(int number) {
    const Line& line = lines[static_cast<std::size_t>(number)];
    if (line.mode == LineMode::Output) return line.latch;
    if (number != kBusyLine) return line.pull;
    const int level = panel.present() ? panel.read_busy() : line.pull;
    if (level == 0) trace.add(EventKind::Busy, 0);
    trace_wires();  // the panel may lower busy after this read
    return level;
}

}  // namespace vboard::detail
