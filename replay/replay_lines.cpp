// epaper_replay's run as it follows the capture's lines (replay_run.h): the
// bytes into the panel model, the reset pulses, the busy line and its
// periods, the SPI timing of each refresh cycle, and the model's reports as
// wire.log lines and findings.
#include <algorithm>
#include <array>
#include <cstdio>
#include <string>

#include "outputs/contact_sheet.h"
#include "outputs/glass_png.h"
#include "outputs/out_dir.h"
#include "outputs/wire_log.h"
#include "replay_run.h"

namespace epd_replay::detail {

namespace {

// The kind of a refresh by its control byte, as the contact sheet names it.
std::string refresh_kind(std::uint8_t control) {
    // What follows the label's first space is kept. A label without a space comes back whole,
    // since npos + 1 wraps to 0.
    const std::string label = vboard::contact_sheet_label(1, control);
    return label.substr(label.find(' ') + 1);
}

std::string time_text(std::int64_t ps) { return capture_time(ps); }

}  // namespace

// The order matters. at() sets now_ps_, which the model's callbacks put on violations and
// refreshes. A refresh still pending is settled before clock_byte(), because refreshed() would
// overwrite pending_ with the new one.
void Replay::byte(std::int64_t ps, std::uint8_t value, bool data) {
    at(ps);
    if (!data && (value == 0x12 || value == 0x20)) refresh_busy_unseen();
    model_.clock_byte(value, data, true);
    if (!data) {
        last_command_ = value;
        if (value == 0x12 || value == 0x20) {
            raised_by_ = value;
            raised_ps_ = ps;
        }
        if (value == 0x20) cycle_ends_ = true;  // the refresh cycle ends with its activation's transfer
    } else if (last_command_ == 0x10 && model_.asleep()) {
        // asleep() is asked after clock_byte(), so the state this data byte leaves the model in
        // decides.
        raised_by_ = 0x10;
        raised_ps_ = ps;
    }
}

// The partial byte does not reach the model: it is counted as the capture's own violation, and
// last_command_ stays as it was.
void Replay::cut_byte(std::int64_t ps, int bits) {
    at(ps);
    own_violation("byte cut short by CS after " + std::to_string(bits) + " bits at " + time_text(ps));
}

// The Reset line is logged before the model hears of the level, so what the model logs in answer
// comes after it. reset_fell_ps_ is -1 while no fall is open: a rise without one gives no finding,
// while a fall at 5 ms and a rise at 15 ms give a pulse of 10 ms.
void Replay::reset_line(std::int64_t ps, bool level) {
    at(ps);
    log(vboard::log_line({vboard::EventKind::Reset, level ? 1u : 0u, {}}));
    model_.set_reset(level);
    if (!level) {
        reset_fell_ps_ = ps;
    } else if (reset_fell_ps_ >= 0) {
        finding("reset pulse " + duration_text(ps - reset_fell_ps_) + " long at " + time_text(reset_fell_ps_));
        reset_fell_ps_ = -1;
    }
}

void Replay::busy_line(std::int64_t ps, bool level) {
    at(ps);
    model_.set_busy_line(level);
    // The old level is kept because a period ends only on a change from high to low; a low after a
    // low is neither logged nor measured.
    const bool was_high = busy_high_;
    busy_high_ = level;
    if (level) {
        busy_rose_ps_ = ps;
        return;
    }
    if (!was_high) return;  // the line's first level
    log(vboard::log_line({vboard::EventKind::Busy, 0, {}}));
    busy_period_ended(ps);
}

// Pairs the fall of BUSY with the refresh that refreshed() left pending. With none pending, as
// when another command raised the line, or with no rise seen, nothing is reported. Emptying
// pending_ here keeps a later fall from reporting the same refresh again.
void Replay::busy_period_ended(std::int64_t fell_ps) {
    if (!pending_ || busy_rose_ps_ < 0) return;
    const PendingRefresh refresh = *pending_;
    pending_.reset();
    // If the line was already high at the 0x20, time counts from the 0x20: a rise at 1.0 s, the
    // command at 1.2 s and a fall at 3.2 s give 2.0 s, not 2.2 s.
    const std::int64_t held = fell_ps - std::max(busy_rose_ps_, refresh.at_ps);
    const vboard::BusyDurations durations;
    // Bit 0x08 of the control byte picks the duration: 0xF7 has it clear and takes the full one,
    // 0xFF has it set and takes the partial one. The factor 1000 turns ns into ps, the unit of
    // held.
    const std::int64_t modelled = ((refresh.control & 0x08) ? durations.partial_ns : durations.full_ns) * 1000;
    const std::string kind = refresh_kind(refresh.control);
    // A kind that is itself a hex byte is left out of the name, which already carries the control
    // byte.
    const std::string name = "refresh " + std::to_string(refresh.number) + " (" + vboard::hex_byte(refresh.control) +
                             (kind.starts_with("0x") ? "" : ", " + kind) + ")";
    finding(name + ": busy " + seconds_text(held) + " on the capture, " + seconds_text(modelled) + " modelled");
    // Said once a run; the short time still enters the figures of its kind below.
    if (held < kShortestRefreshBusyPs && !timing_warned_) {
        timing_warned_ = true;
        finding("warning: " + name + " held BUSY " + seconds_text(held) +
                ", and no panel drives its glass in under 10 ms: the capture's times are not the panel's "
                "(its idle stretches shortened, as sigrok's compress option does?)");
    }
    // One entry a kind: busy times of 2.0 s and then 1.9 s leave least at 1.9 s and most at 2.0 s.
    // A new kind starts with both at its first time.
    for (BusyOfKind& k : busy_kinds_) {
        if (k.kind != kind) continue;
        k.least = std::min(k.least, held);
        k.most = std::max(k.most, held);
        return;
    }
    busy_kinds_.push_back({kind, held, held, modelled});
}

// Runs before the model gets a 0x12 or 0x20. A refresh still pending at that point has had no busy
// period end since its activation, so the line either is still high or did not rise.
void Replay::refresh_busy_unseen() {
    if (!pending_ || !decoder_.has(kBusy)) return;
    const PendingRefresh refresh = *pending_;
    // Cleared even if BUSY is still high, so the fall that comes later is not measured for this
    // refresh.
    pending_.reset();
    if (busy_high_ && busy_rose_ps_ >= 0) return;  // still high: the next command is a violation of its own
    finding("refresh " + std::to_string(refresh.number) + " (" + vboard::hex_byte(refresh.control) +
            "): BUSY never rose on the capture after its 0x20 at " + time_text(refresh.at_ps) + " (is BUSY wired?)");
}

void Replay::interval(std::int64_t ps, int rule, std::int64_t measured_ps) {
    // Certainly under the minimum, however the edges fell between samples.
    if (!judged(rule) || !certainly_under(measured_ps, rule_spec(rule).min_ps, resolution_ps())) return;
    Broken& b = broken_[static_cast<std::size_t>(rule)];
    // The first broken interval is taken without comparing, as worst_ps starts at 0 and nothing
    // would be under it. Intervals of 40, 30 and 35 ns leave a count of 3 and a worst of 30 ns.
    if (b.count++ == 0 || measured_ps < b.worst_ps) {
        b.worst_ps = measured_ps;
        b.worst_at_ps = ps;
    }
}

// Frames without a 0x20 leave the counts running. After one, at() moves the time to the frame's
// end before the lines are written, and clearing the flag keeps the next frame from ending the
// cycle again.
void Replay::frame_ended(std::int64_t ps) {
    if (!cycle_ends_) return;
    at(ps);
    cycle_ends_ = false;
    timing_lines();
}

void Replay::first_unknown(std::int64_t ps, int channel) {
    // Indexed by channel number, so the texts must stay in the order of the channels, one for
    // each: a missing one would be a null pointer added to a string.
    static constexpr std::array<const char*, kChannelCount> kTaken = {
        "no clock edges while unknown",    "its bits read as 0",
        "not selected while unknown",      "bytes read as commands",
        "the reset level stays as it was", "the busy level stays as it was"};
    finding(std::string(channel_name(channel)) + " unknown (x or z) at " + time_text(ps) + ": " +
            kTaken[static_cast<std::size_t>(channel)]);
}

void Replay::timing_lines() {
    for (int rule = 0; rule < kRuleCount; ++rule) {
        Broken& b = broken_[static_cast<std::size_t>(rule)];
        if (b.count == 0) continue;
        const RuleSpec& spec = rule_spec(rule);
        std::string text;
        switch (rule) {
            // The rule measures a clock period, shown as a frequency: 40,000 ps is 25 MHz, and the
            // 20 MHz limit is a period of 50,000 ps.
            case kFscl: text = "fSCL: SCLK at " + megahertz_text(b.worst_ps) + ", over 20 MHz"; break;
            case kCsSetup: text = "tCSSU: CS low " + duration_text(b.worst_ps) + " before the first SCLK rise"; break;
            case kCsHold: text = "tCSHLD: CS low " + duration_text(b.worst_ps) + " after the last SCLK fall"; break;
            case kCsHigh: text = "tCSHIGH: CS high " + duration_text(b.worst_ps) + " between transfers"; break;
            case kSclkHigh: text = "tSCLHIGH: SCLK high " + duration_text(b.worst_ps); break;
            case kSclkLow: text = "tSCLLOW: SCLK low " + duration_text(b.worst_ps); break;
        }
        // The fSCL text already names its limit. A new rule needs its own case above, or its line
        // would begin with this clause.
        if (rule != kFscl) text += std::string(", under ") + spec.limit_text;
        text += " (" + (b.count == 1 ? std::string("once") : std::to_string(b.count) + " times") +
                " in the refresh cycle, worst at " + time_text(b.worst_at_ps) + ")";
        own_violation(text);
        // Emptied so that the next refresh cycle counts from zero.
        b = {};
    }
}

void Replay::byte_received(bool data, std::uint8_t value) {
    log(vboard::log_line({data ? vboard::EventKind::Data : vboard::EventKind::Cmd, value, {}}));
}

void Replay::violation(std::string text) {
    ++violations_;
    // Must come before the log line, which moves text away.
    say("violation " + text + " at " + time_text(now_ps_));
    log(vboard::log_line({vboard::EventKind::Violation, 0, std::move(text)}));
}

void Replay::refreshed(std::uint8_t control, const vboard::Glass& glass) {
    const int number = model_.refresh_count();
    const std::string name = vboard::detail::refresh_png_name(number);
    std::string error;
    // A picture that fails does not stop the run: failures are counted, and the first one's name
    // and reason are kept and printed at once. The Refresh line below is logged either way.
    if (!vboard::write_glass_png(staging_.path() + "/" + name, glass, &error)) {
        if (failed_pngs_++ == 0) {
            failed_png_ = name;
            png_error_ = error.empty() ? "not written" : error;
            std::fprintf(stderr, "epaper_replay: %s: %s\n", name.c_str(), png_error_.c_str());
        }
    }
    // Refreshes past the sheet's limit are still logged and written as PNGs, but get no cell.
    if (controls_.size() < kSheetMostRefreshes) controls_.push_back(control);
    log(vboard::log_line({vboard::EventKind::Refresh, control, name}));
    // Without a BUSY channel nothing could settle the refresh, so none is left pending.
    if (decoder_.has(kBusy)) pending_ = PendingRefresh{number, control, now_ps_};
}

void Replay::note(std::string text, int count) {
    ++notes_;
    log(vboard::log_line({vboard::EventKind::Note, static_cast<std::uint32_t>(count), std::move(text)}));
}

}  // namespace epd_replay::detail
