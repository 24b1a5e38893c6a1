// Fuzz target: epaper_replay's reading of a capture, the VCD reader and the
// line decoder behind it, on arbitrary bytes fed in pieces whose sizes the
// input's first byte chooses (so that words and lines are cut anywhere).
//
// Whatever the bytes: the reader either reads them or stops with a reason
// and a line within the file; timestamps reach the decoder in order; bytes,
// cut bytes and intervals come out in time order, within their ranges; and
// the replay's time arithmetic (the resolution, which rules it judges, an
// interval certainly too short, the times as text) holds for every time and
// step, under UBSan without an overflow.
#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "capture_decoder.h"
#include "capture_timing.h"
#include "fuzz_check.h"
#include "vcd_reader.h"

namespace {

void require(bool condition, const char* what) { fuzz_check::require(condition, "vcd_fuzz", what); }

class Checks final : public epd_replay::CaptureSink {
  public:
    void byte(std::int64_t ps, std::uint8_t, bool) override { in_order(ps); }
    void cut_byte(std::int64_t ps, int bits) override {
        in_order(ps);
        require(bits >= 1 && bits <= 7, "a cut byte of no or eight bits");
    }
    void reset_line(std::int64_t ps, bool) override { in_order(ps); }
    void busy_line(std::int64_t ps, bool) override { in_order(ps); }
    void interval(std::int64_t ps, int rule, std::int64_t measured) override {
        in_order(ps);
        require(rule >= 0 && rule < epd_replay::kRuleCount, "an interval of no rule");
        const std::int64_t min = epd_replay::rule_spec(rule).min_ps;
        require(measured >= 0 && measured < min, "an interval out of its range");
        if (resolution_ > 0 && epd_replay::certainly_under(measured, min, resolution_))
            require(measured + resolution_ <= min, "an interval certainly short that is not");
        require(!epd_replay::duration_text(measured).empty(), "an interval without its text");
    }
    // The replay's resolution as the reading goes, and what it judges.
    void resolution(std::int64_t ps) {
        require(ps > 0, "a resolution of no time");
        resolution_ = ps;
        for (int rule = 0; rule < epd_replay::kRuleCount; ++rule) {
            const std::int64_t min = epd_replay::rule_spec(rule).min_ps;
            require(epd_replay::rule_judged(min, ps) == (ps <= min / 2), "a rule judged against its resolution");
        }
        require(!epd_replay::duration_text(ps).empty() && !epd_replay::seconds_text(ps).empty(),
                "a resolution without its text");
    }
    void first_unknown(std::int64_t ps, int channel) override {
        in_order(ps);
        require(channel >= 0 && channel < epd_replay::kChannelCount, "an unknown level of no channel");
    }
    void frame_ended(std::int64_t ps) override { in_order(ps); }
    void time_text(std::int64_t ps) { require(epd_replay::capture_time(ps).size() >= 10, "a time's text"); }

  private:
    void in_order(std::int64_t ps) {
        require(ps >= last_, "a line event earlier than the one before");
        last_ = ps;
    }
    std::int64_t last_ = 0;
    std::int64_t resolution_ = 0;
};

// The decoder, with the timestamps it is given checked on the way.
class Ordered final : public epd_replay::VcdHandler {
  public:
    Ordered(epd_replay::CaptureDecoder& decoder, Checks& checks) : decoder_(decoder), checks_(checks) {}
    void definitions(const epd_replay::VcdHeader& header, std::vector<int>& channels, std::string& error) override {
        // 1 ps up to 100 s.
        require(header.timescale_ps >= 1 && header.timescale_ps <= 100'000'000'000'000, "a timescale out of range");
        timescale_ps_ = header.timescale_ps;
        decoder_.definitions(header, channels, error);
        for (int channel : channels) require(channel >= -1 && channel < epd_replay::kChannelCount, "a bad channel");
    }
    void time(std::int64_t ps) override {
        require(ps > last_, "a timestamp not after the one before");
        last_ = ps;
        decoder_.time(ps);
        checks_.resolution(epd_replay::capture_resolution_ps(std::nullopt, decoder_.timestamp_gcd_ps(), timescale_ps_));
        checks_.time_text(ps);
        require(!epd_replay::seconds_text(ps - std::max<std::int64_t>(decoder_.first_time_ps(), 0)).empty(),
                "a capture's length without its text");
    }
    void change(int channel, epd_replay::Level level) override { decoder_.change(channel, level); }

  private:
    epd_replay::CaptureDecoder& decoder_;
    Checks& checks_;
    std::int64_t last_ = -1;
    std::int64_t timescale_ps_ = 1000;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t piece = 1 + data[0] % 64;
    const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);

    Checks checks;
    // Half the inputs name the channels by --map (D0..D5), half by their names.
    std::array<std::string, epd_replay::kChannelCount> names{};
    if (data[0] & 0x80)
        for (int c = 0; c < epd_replay::kChannelCount; ++c)
            names[static_cast<std::size_t>(c)] = "D" + std::to_string(c);
    epd_replay::CaptureDecoder decoder(checks, names);
    Ordered ordered(decoder, checks);
    epd_replay::VcdReader::Limits limits;
    limits.max_vars = 64;
    epd_replay::VcdReader reader(ordered, limits);
    bool ok = true;
    for (std::size_t at = 0; at < bytes.size() && ok; at += piece) ok = reader.feed(bytes.substr(at, piece));
    if (ok) ok = reader.finish();
    const auto lines = static_cast<std::int64_t>(std::count(bytes.begin(), bytes.end(), '\n'));
    if (!ok) {
        require(!reader.error().empty(), "a failure without a reason");
        require(reader.error_line() >= 1 && reader.error_line() <= lines + 1, "an error line outside the file");
    } else {
        require(reader.definitions_done(), "a dump read whole without its definitions");
        decoder.finish();
    }
    require(reader.header().vars.size() <= limits.max_vars, "more variables than the limit");
    return 0;
}
