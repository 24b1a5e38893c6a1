// Decoding a capture's lines (see capture_decoder.h).
#include "capture_decoder.h"

#include <algorithm>
#include <numeric>

namespace epd_replay {

namespace {

// Matches a capture's variables to the six channels by name, then turns their level changes into
// bytes, frame ends, reset and busy levels and too-short intervals for a sink. definitions() has
// to run first, as it assigns the variables and sets the levels to unknown. After that change()
// stores into now_, and the next time() or finish() has settle() compare now_ with before_. A
// timestamp's reports therefore come out once the following one begins, and the last one's through
// finish().
constexpr std::array<const char*, kChannelCount> kNames = {"SCLK", "MOSI", "CS", "DC", "RST", "BUSY"};

// The names each channel goes by on analysers, boards and in the datasheet.
const std::array<std::vector<std::string>, kChannelCount>& aliases() {
    static const std::array<std::vector<std::string>, kChannelCount> table = {{
        {"SCLK", "CLK", "SCK", "SCL"},
        {"MOSI", "DIN", "SDA", "SDI"},
        {"CS", "CE0", "CS#", "CS0"},
        {"DC", "D/C", "D/C#", "DC#"},
        {"RST", "RES", "RES#", "RESET"},
        {"BUSY"},
    }};
    return table;
}

// The length test comes first because std::equal reads as many characters of b as a has. Case is
// folded for A to Z alone, whatever the locale.
bool same_name(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
               return lower(x) == lower(y);
           });
}

std::string alias_list(int channel) {
    const auto& names = aliases()[static_cast<std::size_t>(channel)];
    std::string text;
    // SCLK gives "SCLK, CLK, SCK or SCL". The test for i == 0 comes first, so a lone name such as
    // BUSY gets no separator.
    for (std::size_t i = 0; i < names.size(); ++i)
        text += (i == 0 ? "" : i + 1 == names.size() ? " or " : ", ") + names[i];
    return text;
}

}  // namespace

const char* channel_name(int channel) { return kNames[static_cast<std::size_t>(channel)]; }

// Row order has to follow TimingRule, since the rule number is the index. fSCL is held as a
// period: 1 / 20 MHz = 50 ns = 50'000 ps.
const RuleSpec& rule_spec(int rule) {
    static constexpr std::array<RuleSpec, kRuleCount> kRules = {{
        {"fSCL", 50'000, "20 MHz"},
        {"tCSSU", 60'000, "60 ns"},
        {"tCSHLD", 65'000, "65 ns"},
        {"tCSHIGH", 100'000, "100 ns"},
        {"tSCLHIGH", 25'000, "25 ns"},
        {"tSCLLOW", 25'000, "25 ns"},
    }};
    return kRules[static_cast<std::size_t>(rule)];
}

void CaptureDecoder::definitions(const VcdHeader& header, std::vector<int>& channels, std::string& error) {
    for (int c = 0; c < kChannelCount; ++c) {
        const std::string& wanted = names_[static_cast<std::size_t>(c)];
        int found = -1;
        for (std::size_t v = 0; v < header.vars.size(); ++v) {
            const VcdVar& var = header.vars[v];
            const bool matches = wanted.empty()
                                     ? std::any_of(aliases()[static_cast<std::size_t>(c)].begin(),
                                                   aliases()[static_cast<std::size_t>(c)].end(),
                                                   [&](const std::string& alias) { return same_name(var.name, alias); })
                                     : same_name(var.name, wanted);
            if (!matches) continue;
            // Several variables may match as long as they share an id, being then one signal
            // listed more than once; differing ids are ambiguous.
            if (found >= 0 && header.vars[static_cast<std::size_t>(found)].id != var.id) {
                error = std::string("two variables could be ") + kNames[static_cast<std::size_t>(c)] + ": '" +
                        header.vars[static_cast<std::size_t>(found)].name + "' and '" + var.name +
                        "'; choose one with --map " + kNames[static_cast<std::size_t>(c)] + "=NAME";
                return;
            }
            if (found < 0) found = static_cast<int>(v);
        }
        if (found < 0) {
            if (!wanted.empty()) {
                error = "no variable named '" + wanted + "' for " + kNames[static_cast<std::size_t>(c)] + " (--map)";
                return;
            }
            if (c == kRst || c == kBusy) continue;  // allowed; the caller says so
            error = std::string("no ") + kNames[static_cast<std::size_t>(c)] + " channel (a variable named " +
                    alias_list(c) + ", or one given with --map " + kNames[static_cast<std::size_t>(c)] + "=NAME)";
            return;
        }
        const VcdVar& var = header.vars[static_cast<std::size_t>(found)];
        if (var.width != 1) {
            error = std::string(kNames[static_cast<std::size_t>(c)]) + " ('" + var.name + "') is " +
                    std::to_string(var.width) + " bits wide; a channel is 1 bit";
            return;
        }
        // Each variable with the chosen id gets the channel, whatever its name. Mapping one
        // variable to both CS and DC ends in the error below.
        for (std::size_t v = 0; v < header.vars.size(); ++v) {
            if (header.vars[v].id != var.id) continue;
            if (channels[v] >= 0 && channels[v] != c) {
                error = "'" + var.name + "' is both " + kNames[static_cast<std::size_t>(channels[v])] + " and " +
                        kNames[static_cast<std::size_t>(c)];
                return;
            }
            channels[v] = c;
        }
        present_[static_cast<std::size_t>(c)] = true;
    }
    before_.fill(Level::Unknown);
    now_.fill(Level::Unknown);
    known_.fill(Level::Unknown);
}

void CaptureDecoder::time(std::int64_t ps) {
    // The previous timestamp's changes are complete only now. They are settled before time_ps_
    // moves on, because settle() stamps its reports with it.
    if (time_ps_ >= 0) settle();
    if (first_ps_ < 0) first_ps_ = ps;
    // Offsets from the first timestamp are used, so a late start does not affect the result. Times
    // 5'000, 45'000 and 105'000 give 0, 40'000, then 20'000, as gcd(0, x) is x.
    gcd_ps_ = std::gcd(gcd_ps_, ps - first_ps_);
    time_ps_ = ps;
}

void CaptureDecoder::finish() {
    if (time_ps_ >= 0) settle();
}

void CaptureDecoder::settle() {
    const std::int64_t t = time_ps_;
    const auto interval = [&](int rule, std::int64_t measured) {
        if (measured < rule_spec(rule).min_ps) sink_.interval(t, rule, measured);
    };
    for (int c = 0; c < kChannelCount; ++c) {
        const auto i = static_cast<std::size_t>(c);
        // A channel unknown from the start is not reported: it takes a change from a known level,
        // and unknown_said_ allows one report per channel.
        if (now_[i] == Level::Unknown && before_[i] != Level::Unknown && !unknown_said_[i]) {
            unknown_said_[i] = true;
            sink_.first_unknown(t, c);
        }
    }
    const bool cs_was_low = before_[kCs] == Level::Low;
    const bool sclk_rose = before_[kSclk] == Level::Low && now_[kSclk] == Level::High;
    const bool sclk_fell = before_[kSclk] == Level::High && now_[kSclk] == Level::Low;
    // The clock is handled before CS and against CS's former level. A rising edge at the timestamp
    // where CS rises still counts as a bit; one where CS falls does not.
    if (sclk_rose && cs_was_low && in_frame_) {
        if (!frame_rose_) {
            interval(kCsSetup, t - cs_fell_);
        } else {
            interval(kFscl, t - sclk_rose_);
            if (sclk_fell_in_frame_) interval(kSclkLow, t - sclk_fell_);
        }
        frame_rose_ = true;
        sclk_rose_ = t;
        // An unknown MOSI reads as 0, an unknown DC as a command (said once each).
        shift_ = (shift_ << 1) | (before_[kMosi] == Level::High ? 1u : 0u);
        // The first bit ends up highest: 1,0,1,0,0,1,0,1 gives 0xA5. Counting then restarts, so
        // one frame can carry many bytes.
        if (++bits_ == 8) {
            sink_.byte(t, static_cast<std::uint8_t>(shift_ & 0xFF), before_[kDc] == Level::High);
            bits_ = 0;
            shift_ = 0;
        }
    }
    // A fall counts only after a rise in the same frame. If SCLK is already high when CS falls,
    // its first fall has no start to measure from.
    if (sclk_fell && cs_was_low && in_frame_ && frame_rose_) {
        interval(kSclkHigh, t - sclk_rose_);
        sclk_fell_ = t;
        sclk_fell_in_frame_ = true;
    }
    const bool cs_low = now_[kCs] == Level::Low;
    if (cs_was_low && !cs_low && in_frame_) {
        if (bits_ > 0) sink_.cut_byte(t, bits_);
        if (frame_rose_) {
            // Still high at the end: no falling edge to hold after.
            const bool ended_low = sclk_fell_in_frame_ && sclk_fell_ >= sclk_rose_;
            // A fall older than the last rise does not count: with a rise at 100 ns, a fall at
            // 150, a rise at 200 and CS up at 230, the hold passed on is 0, not 80 ns.
            interval(kCsHold, ended_low ? t - sclk_fell_ : 0);
        }
        in_frame_ = false;
        cs_rose_ = now_[kCs] == Level::High ? t : -1;
        sink_.frame_ended(t);
    }
    if (!cs_was_low && cs_low) {
        // Both tests are needed. After high, unknown, low, cs_rose_ may still be set but the level
        // before is unknown; after low, unknown, high, low, the level before is high but cs_rose_
        // is -1.
        if (before_[kCs] == Level::High && cs_rose_ >= 0) interval(kCsHigh, t - cs_rose_);
        in_frame_ = true;
        bits_ = 0;
        shift_ = 0;
        frame_rose_ = false;
        sclk_fell_in_frame_ = false;
        cs_fell_ = t;
    }
    // Reset and busy: each known level that differs from the last known one.
    for (int c : {static_cast<int>(kRst), static_cast<int>(kBusy)}) {
        const auto i = static_cast<std::size_t>(c);
        // An unknown level leaves known_ alone, so low, unknown, low reports nothing the second
        // time. The first known level is reported.
        if (now_[i] == Level::Unknown || now_[i] == known_[i]) continue;
        known_[i] = now_[i];
        if (c == kRst)
            sink_.reset_line(t, now_[i] == Level::High);
        else
            sink_.busy_line(t, now_[i] == Level::High);
    }
    before_ = now_;
}

}  // namespace epd_replay
