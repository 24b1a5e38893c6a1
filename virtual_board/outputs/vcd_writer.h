// A Value Change Dump of the panel's six lines (SCLK, MOSI, CS, DC, RST,
// BUSY), streamed to a file as the run goes, for a logic-analyser viewer.
//
// Times are nanoseconds of the panel's modelled clock from the board's start
// (timescale 1 ns), which the caller gives with each event. A transfer clocks
// its bytes as an 8 Mbit/s mode-0 bus would: 125 ns a bit, MSB first, SCLK
// idle low, MOSI set at the start and at each falling edge, sampled on the
// rising edge 62 ns into its bit. An event given a time before the end of the
// previous one is shifted to start after it; times never go backwards.
#pragma once

#include <array>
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
    static constexpr std::int64_t kBitNs = 125;
    static constexpr std::int64_t kHalfBitNs = 62;  // MOSI setup before a rising edge; CS hold after the last
                                                    // bit and the device's shortest CS high
    static constexpr std::int64_t kLineNs = 10;     // shortest time a line change holds before the next event

    ~VcdWriter() { close(); }

    // Starts a dump at `path` with the levels at time 0; false (said on
    // stderr) if the file cannot be written. `program` names the run in the
    // header.
    bool open(const std::string& path, const WireLevels& levels, const std::string& program);
    // Open and not failed: a dump that has failed takes no more events.
    bool is_open() const { return out_.is_open() && !out_.failed(); }

    // The GPIO lines have these levels from `when_ns` on (changes only are written).
    void levels(const WireLevels& levels, std::int64_t when_ns);
    // `bytes` clocked out from `when_ns` on; with `assert_cs` the SPI device
    // lowers CS before the first bit and raises it after the last.
    void transfer(std::span<const std::uint8_t> bytes, bool assert_cs, std::int64_t when_ns);

    // Writes the end time (`end_ns`, or the end of the last event if later)
    // and closes the file.
    void close(std::int64_t end_ns = 0);
    // The file's path and its first failure, if any.
    const OutputFile& file() const { return out_; }

  private:
    enum Signal : std::size_t { kSclk, kMosi, kCs, kDc, kRst, kBusy, kSignalCount };

    std::int64_t place(std::int64_t when_ns) const { return when_ns > free_at_ ? when_ns : free_at_; }
    void change(std::int64_t time, Signal signal, bool level);
    void flush_if_full();

    OutputFile out_;
    std::string buffer_;
    std::int64_t written_time_ = -1;  // the last "#time" in the file
    std::int64_t free_at_ = 0;        // when the previous event has ended
    std::array<bool, kSignalCount> level_{};
};

}  // namespace vboard::detail
