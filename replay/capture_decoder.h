// The panel's six lines of a capture decoded as the controller reads them:
// SPI mode 0, MSB first, 8-bit words framed by CS low, MOSI sampled at each
// rising SCLK edge, a byte's data/command level from DC at its eighth rising
// edge; the reset and busy lines as captured; and the intervals that the
// controller's write-mode SPI timing (SSD1680 datasheet, Table 12-1, P 42/46)
// bounds. Levels are taken as they stood just before each timestamp, so a
// change at the same time stamp as a clock edge does not count for it.
//
// The decoder is a VcdHandler: it takes the channels' changes in time order
// and reports to a CaptureSink. It keeps a few levels and times; its memory
// does not grow with the capture.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "vcd_reader.h"

namespace epd_replay {

enum Channel : int { kSclk, kMosi, kCs, kDc, kRst, kBusy, kChannelCount };

// "SCLK", "MOSI", "CS", "DC", "RST", "BUSY".
const char* channel_name(int channel);

// The write-mode rules of Table 12-1 that a capture of the wires can show.
enum TimingRule : int { kFscl, kCsSetup, kCsHold, kCsHigh, kSclkHigh, kSclkLow, kRuleCount };

struct RuleSpec {
    const char* symbol;      // "tCSHLD"
    std::int64_t min_ps;     // the shortest interval allowed (fSCL: its period at 20 MHz)
    const char* limit_text;  // "65 ns", "20 MHz"
};
const RuleSpec& rule_spec(int rule);

class CaptureSink {
  public:
    // A byte clocked in, at its eighth rising edge.
    virtual void byte(std::int64_t ps, std::uint8_t value, bool data) = 0;
    // CS rose after `bits` (1..7) bits of a byte.
    virtual void cut_byte(std::int64_t ps, int bits) = 0;
    virtual void reset_line(std::int64_t ps, bool level) = 0;
    virtual void busy_line(std::int64_t ps, bool level) = 0;
    // An interval that a timing rule bounds, measured on the capture.
    virtual void interval(std::int64_t ps, int rule, std::int64_t measured_ps) = 0;
    // A channel's first x or z value.
    virtual void first_unknown(std::int64_t ps, int channel) = 0;
    // CS rose: a transfer ended (its timing is measured).
    virtual void frame_ended(std::int64_t ps) = 0;

  protected:
    ~CaptureSink() = default;
};

class CaptureDecoder final : public VcdHandler {
  public:
    // `names[c]` the name of the var that channel c is (empty: by its usual
    // names, see find_channels).
    CaptureDecoder(CaptureSink& sink, std::array<std::string, kChannelCount> names)
        : sink_(sink), names_(std::move(names)) {}

    void definitions(const VcdHeader& header, std::vector<int>& channels, std::string& error) override;
    void time(std::int64_t ps) override;
    void change(int channel, Level level) override { now_[static_cast<std::size_t>(channel)] = level; }
    // The end of the capture: the changes of the last timestamp take effect.
    void finish();

    // Which channels the capture has (after definitions).
    bool has(int channel) const { return present_[static_cast<std::size_t>(channel)]; }
    // The capture's time resolution, in ps: the greatest common divisor of
    // its timestamps (0 before any but time 0).
    std::int64_t timestamp_gcd_ps() const { return gcd_ps_; }
    std::int64_t first_time_ps() const { return first_ps_; }
    std::int64_t last_time_ps() const { return time_ps_; }

  private:
    // The changes at time `time_ps_` (from `before_` to `now_`) take effect.
    void settle();

    CaptureSink& sink_;
    std::array<std::string, kChannelCount> names_;
    std::array<bool, kChannelCount> present_{};
    std::array<Level, kChannelCount> before_{}, now_{};
    std::array<bool, kChannelCount> unknown_said_{};
    std::array<Level, kChannelCount> known_{};  // the last known level of RST and BUSY
    std::int64_t time_ps_ = -1;
    std::int64_t first_ps_ = -1;
    std::int64_t gcd_ps_ = 0;

    // The frame (CS low) in progress.
    bool in_frame_ = false;
    int bits_ = 0;
    unsigned shift_ = 0;
    bool frame_rose_ = false;  // a rising SCLK edge in this frame
    std::int64_t cs_fell_ = 0, cs_rose_ = -1, sclk_rose_ = 0, sclk_fell_ = 0;
    bool sclk_fell_in_frame_ = false;
};

}  // namespace epd_replay
