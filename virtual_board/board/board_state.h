// The board behind every front door: the GPIO lines of the 40-pin header, the
// panel model on the wires, the trace, the call record and the VCD. One
// instance per process (board()).
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <span>
#include <string>

#include "board/board.h"
#include "board/call_record.h"
#include "board/environment.h"
#include "board/options.h"
#include "board/trace.h"
#include "model/panel_model.h"
#include "outputs/out_dir.h"
#include "outputs/vcd_writer.h"

namespace vboard::detail {

// Broadcom line numbers of the panel's signals.
inline constexpr int kResetLine = 17;
inline constexpr int kDcLine = 25;
inline constexpr int kBusyLine = 24;
inline constexpr int kCe0Line = 8;

struct Line {
    board::LineMode mode = board::LineMode::Unclaimed;
    bool latch = false;  // the level an output drives (kept while not an output)
    int pull = 0;        // level an undriven input reads: 0 down or none, 1 up
};

class Board final : private PanelObserver {
  public:
    Board() : panel(*this) {}

    // A new run with `options`: lines unclaimed, panel powered off and on,
    // the out directory, wire.log, the call record and the VCD started anew.
    void reset(const Options& options);
    // The end of the run (run_end.cpp): idempotent until the next reset.
    // With the process's exit status the signal line and the summary's
    // interruption follow it (stopping_signal); without, the signal noted.
    void finish();
    void finish(int exit_status);

    // Sets a line's mode and latch; `driven` marks a write or claim by the
    // program, which the trace logs for the reset line even when the level
    // stays the same.
    void set_line(int line, board::LineMode mode, bool latch, bool driven);
    void set_pull(int line, bool up);
    void spi_transfer(int chip_select, std::span<const std::uint8_t> bytes);
    int read_line(int line);
    std::int64_t busy_line_falls_in_ns();  // board::busy_line_falls_in_ns
    int peek_line(int line);               // board::peek_line

    bool glass_is_white() const;
    // The one-line summary of the run on stderr: its clauses joined by "; ".
    std::string summary_line() const;

    Options options;
    Trace trace;
    PanelModel panel;
    CallRecord calls;
    VcdWriter vcd;
    std::array<Line, board::kLineCount> lines{};
    bool started = false;  // reset() has run: a program's start from the environment is done
    unsigned run = 0;

    // The panel's modelled clock, caught up with the wall clock.
    std::int64_t panel_now_ns();

  private:
    void byte_received(bool data, std::uint8_t value) override;
    void violation(std::string text) override;
    bool wants_violation_texts() const override { return trace.wants_texts(); }
    void refreshed(std::uint8_t control, const Glass& glass) override;
    void note(std::string text, int count) override;

    bool panel_reset_level() const;
    bool panel_selected(int chip_select) const;
    bool panel_dc() const;
    WireLevels wire_levels() const;
    // Wall time since the start of the run, in ns.
    std::int64_t wall_ns() const;
    // Advances the panel's modelled clock by the wall time since the last
    // catch-up. The clock is thus the wall clock plus what the model added
    // (each byte's bus time, the rest of a busy period that a read ended),
    // and every pause of the program lasts as long on it as on the wall
    // clock, however far the bus has run ahead of the program.
    void catch_up();
    // Brings the VCD up to date with the GPIO lines after anything that may
    // have changed them (a line's mode, latch or pull, the panel's busy).
    // Inline: it runs several times a panel byte, and without a VCD it is one test.
    void trace_wires() {
        if (vcd.is_open()) [[unlikely]]
            write_wires();
    }
    void write_wires();
    // A change of the reset line: logged and passed to the panel when its level
    // changes or the program drives it.
    void set_reset_line(board::LineMode mode, bool latch, bool driven);
    void finish_run(int stop_signal);
    void write_contact_sheet();
    // Says once on stderr when the busy line has been held high for longer
    // than Options::busy_note_after in one wait (busy reads with nothing else
    // in between).
    void note_long_busy();
    // "incomplete: FILE (REASON), ..." for the files that failed; empty if none.
    std::string incomplete_clause() const;

    std::chrono::steady_clock::time_point start_time_{};
    std::int64_t synced_wall_ns_ = 0;  // the wall time of the last catch_up()
    bool finished_ = false;
    pid_t run_process_ = 0;  // the process the run started in: only it ends the run
    OutDirLock out_lock_;
    std::string no_files_reason_;  // why a run with an out directory wrote nothing there
    // The refresh PNGs and the contact sheet that could not be written.
    std::string failed_png_, png_error_;
    int failed_pngs_ = 0;
    std::string sheet_error_;
    // The busy wait in progress: reads that gave 1 since this time.
    bool busy_high_ = false;
    bool busy_noted_ = false;
    std::chrono::steady_clock::time_point busy_high_since_{};
    int stop_signal_ = 0;  // the stop signal the run ended on, 0 if none
};

// The stop signals (SIGINT, SIGTERM, SIGHUP) that the program handles itself
// are watched: the board's handler notes the first one and calls the
// program's, whose orderly stop then ends the run (stop_signals.cpp). Signals
// the program leaves to their default action or ignores are left alone.
void watch_stop_signals();
// The first stop signal noted since the last clear, 0 if none.
int noted_stop_signal();
// The stop signal that ended a run with this exit status (128 + the signal,
// as the programs' orderly stop exits): the one noted, or one that came
// before the board watched and that the program handles; 0 if the run was
// not stopped by a signal, whatever was noted after its last safe point.
int stopping_signal(int exit_status);
void clear_stop_signal();

// The faults the program's front doors meet (board::front_door_meets).
unsigned front_door_faults();

// The programs' limit of one busy wait in this build, in milliseconds.
long program_busy_limit_ms();
// "40 s", "1.5 s".
std::string seconds_text(long ms);

// Inline, as every front-door call reaches the board through it, several
// times a panel byte.
inline Board& board() {
    static Board instance;
    return instance;
}

// The board, started from the environment on a program's first call.
inline Board& enter() {
    Board& b = board();
    if (!b.started) [[unlikely]]
        ensure_started_from_environment();
    return b;
}

}  // namespace vboard::detail
