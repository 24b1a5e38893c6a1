// A Value Change Dump of the panel's six lines (SCLK, MOSI, CS, DC, RST,
// BUSY), streamed to a file as the run goes, for a logic-analyser viewer.
//
// Times are nanoseconds from the board's start (timescale 1 ns). A line change
// is placed at the real time it happened; a transfer clocks its bytes as an
// 8 Mbit/s mode-0 bus would: 125 ns a bit, MSB first, SCLK idle low, MOSI set
// at the start and at each falling edge, sampled on the rising edge 62 ns
// into its bit. When the program acts faster than the bus (a byte takes 1 us
// on the wire), later events are shifted so each starts after the previous
// one has ended; times never go backwards.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <span>
#include <string>

#include "outputs/output_file.h"

namespace vboard::detail {

// The four lines the GPIO side drives, as the panel sees them.
struct WireLevels {
    bool cs = true;   // chip select, low active
    bool dc = false;  // data/command
    bool rst = true;  // reset, low active
    bool busy = false;
    bool operator==(const WireLevels&) const = default;
};

class VcdWriter {
  public:
    using Clock = std::chrono::steady_clock;

    static constexpr std::int64_t kBitNs = 125;
    static constexpr std::int64_t kHalfBitNs = 62;  // MOSI setup before a rising edge; CS hold after the last
                                                    // bit and the device's shortest CS high
    static constexpr std::int64_t kLineNs = 10;     // shortest time a line change holds before the next event

    ~VcdWriter() { close(); }

    // Starts a dump at `path` with the levels at time 0 (= `start`); false
    // (said on stderr) if the file cannot be written. `program` names the run
    // in the header.
    bool open(const std::string& path, Clock::time_point start, const WireLevels& levels, const std::string& program);
    // Open and not failed: a dump that has failed takes no more events.
    bool is_open() const { return out_.is_open() && !out_.failed(); }

    // The GPIO lines have these levels from `when` on (changes only are written).
    void levels(const WireLevels& levels, Clock::time_point when);
    // `bytes` clocked out from `when` on; with `assert_cs` the SPI device
    // lowers CS before the first bit and raises it after the last.
    void transfer(std::span<const std::uint8_t> bytes, bool assert_cs, Clock::time_point when);

    // Writes the end time and closes the file.
    void close();
    // The file's path and its first failure, if any.
    const OutputFile& file() const { return out_; }

  private:
    enum Signal : std::size_t { kSclk, kMosi, kCs, kDc, kRst, kBusy, kSignalCount };

    std::int64_t place(Clock::time_point when) const;
    void change(std::int64_t time, Signal signal, bool level);
    void flush_if_full();

    OutputFile out_;
    std::string buffer_;
    Clock::time_point start_{};
    std::int64_t written_time_ = -1;  // the last "#time" in the file
    std::int64_t free_at_ = 0;        // when the previous event has ended
    std::array<bool, kSignalCount> level_{};
};

}  // namespace vboard::detail
