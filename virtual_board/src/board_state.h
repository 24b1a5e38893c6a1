// The board behind both stand-ins: the GPIO lines of the 40-pin header, the
// open lgpio handles and wiringPi SPI channels, the panel model on the wires,
// and the trace. One instance per process (board()).
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "panel_model.h"
#include "trace.h"
#include "vcd_writer.h"
#include "virtual_board.h"

namespace vboard::detail {

// Broadcom line numbers of the panel's signals.
inline constexpr int kResetLine = 17;
inline constexpr int kDcLine = 25;
inline constexpr int kBusyLine = 24;
inline constexpr int kCe0Line = 8;
inline constexpr int kLineCount = 54;

// lgpio's error results as the stand-in gives them.
inline constexpr int kErrChipOpen = -78;
inline constexpr int kErrSpiOpen = -28;
inline constexpr int kErrBadHandle = -5;
inline constexpr int kErrNotClaimed = -62;  // line not claimed on this handle
inline constexpr int kErrBadLine = -4;      // no such line

struct Line {
    enum class Mode : std::uint8_t { Unclaimed, Input, Output };
    Mode mode = Mode::Unclaimed;
    bool latch = false;  // the level an output drives (wiringPi keeps it while not an output)
    int pull = 0;        // level an undriven input reads: 0 down or none, 1 up
    int owner = -1;      // lgpio chip handle that claimed it
};

// Small integer handles of one kind, lowest free number first.
class HandleTable {
  public:
    int open();
    bool close(int handle);
    bool is_open(int handle) const;
    void clear() { open_.clear(); }

  private:
    std::vector<bool> open_;
};

class Board {
  public:
    Board() : panel(trace) {}

    void reset(const Options& options);
    void finish();

    bool recording() const { return options.record_calls || calls_out.is_open(); }
    void record(const char* call);

    // Line effects, shared by both stand-ins.
    // Sets a line's mode and latch; `driven` marks a write or claim by the
    // program, which the trace logs for the reset line even when the level
    // stays the same.
    void set_line(int line, Line::Mode mode, bool latch, bool driven);
    // A transfer on SPI chip select `channel` (0 is CE0, the panel's).
    void spi_transfer(int channel, const std::uint8_t* bytes, int count);
    // A read of a line: an output reads its latch, the busy line the panel (or
    // its pull with no panel), other inputs their pull.
    int read_line(int line);
    // Brings the VCD up to date with the GPIO lines after anything that may
    // have changed them (a line's mode, latch or pull, the panel's busy).
    void trace_wires();

    Options options;
    Trace trace;
    PanelModel panel;
    VcdWriter vcd;
    std::chrono::steady_clock::time_point start_time{};
    std::array<Line, kLineCount> lines{};
    bool finished = false;

    // lgpio
    HandleTable chips, spis, serials, i2cs;
    std::vector<int> spi_channel;  // chip select of each SPI handle
    // wiringPi
    bool wiringpi_ready = false;
    std::array<bool, 2> wiringpi_spi{};

  private:
    bool panel_reset_level() const;
    bool panel_selected(int channel) const;
    bool panel_dc() const;
    WireLevels wire_levels() const;
    void write_contact_sheet() const;

    std::vector<std::string> calls;
    std::ofstream calls_out;
    friend const std::vector<std::string>& vboard::api_calls();
};

Board& board();

// Every stand-in starts with this: the board, started from the environment on
// the first call of a program.
Board& enter();

}  // namespace vboard::detail

namespace vboard::detail {

// Records one stand-in call, formatted like printf, when calls are recorded;
// costs one test otherwise.
void record_call(Board& board, const char* format, ...) __attribute__((format(printf, 2, 3)));

}  // namespace vboard::detail
