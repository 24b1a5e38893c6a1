// A Value Change Dump of the panel's six lines (SCLK, MOSI, CS, DC, RST,
// BUSY), streamed to a file as the run goes, for a logic-analyser viewer.
//
// Times are nanoseconds of the panel's modelled clock from the board's start
// (timescale 1 ns), which the caller gives with each event. A transfer clocks
// its bytes as an 8 Mbit/s mode-0 bus would: 125 ns a bit, MSB first, SCLK
// idle low, MOSI set at the start and at each falling edge, sampled on the
// rising edge 62 ns into its bit. Chip select keeps the controller's write-mode
// minimums (SSD1680 datasheet, Table 12-1, P 42/46): low at least 60 ns before
// the first rising edge (tCSSU), low 100 ns after the last falling edge
// (tCSHLD >= 65 ns), high at least 125 ns between transfers (tCSHIGH >= 100
// ns). An event given a time before the end of the previous one is shifted to
// start after it, and every later event by as much (the lag only grows): the
// time between two events is never shorter than given, so a pause of the
// program keeps its length however far the bus runs behind it; times never
// go backwards.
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
    static constexpr std::int64_t kHalfBitNs = 62;  // MOSI and CS setup before a rising edge
    static constexpr std::int64_t kCsHoldNs = 100;  // CS low after the last falling edge
    static constexpr std::int64_t kCsHighNs = 125;  // CS high between two transfers, at least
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

    std::int64_t place(std::int64_t when_ns) const {
        const std::int64_t lagged = when_ns + lag_;
        return lagged > free_at_ ? lagged : free_at_;
    }
    // The time of an event at `when_ns` that lowers CS: after its shortest high.
    std::int64_t place_cs_fall(std::int64_t when_ns) const;
    void change(std::int64_t time, Signal signal, bool level);
    void flush_if_full();

    OutputFile out_;
    std::string buffer_;
    std::int64_t written_time_ = -1;  // the last "#time" in the file
    std::int64_t free_at_ = 0;        // when the previous event has ended
    std::int64_t lag_ = 0;            // how much later than given the previous event was placed
    std::int64_t cs_rose_at_ = 0;     // when CS last went high (or its start high)
    std::array<bool, kSignalCount> level_{};
};

}  // namespace vboard::detail
