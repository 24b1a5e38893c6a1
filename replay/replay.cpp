// epaper_replay (see replay.h): the capture read once, in pieces, through the
// VCD reader and the line decoder into the panel model; the model's reports
// and the capture's own findings written as a virtual run writes them.
//
// Nothing goes into the out directory until the whole capture has been read:
// the files are written into a staging directory (staging.h) and moved in at
// the end, so that a capture found bad halfway (exit 2) or a run stopped by a
// signal leaves no output.
#include "replay.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <regex>

#include "capture_decoder.h"
#include "model/panel_model.h"
#include "outputs/contact_sheet.h"
#include "outputs/glass_png.h"
#include "outputs/out_dir.h"
#include "outputs/output_file.h"
#include "terminal_text.h"
#include "outputs/wire_log.h"
#include "replay_options.h"
#include "replay_run.h"
#include "staging.h"
#include "stop_signals.h"
#include "vcd_reader.h"

#ifndef EPD_REPLAY_VERSION
#error "the build defines EPD_REPLAY_VERSION"
#endif

namespace epd_replay {

namespace detail {

namespace {

using epd_host::shown;
using vboard::detail::PanelModel;

constexpr std::size_t kPieceBytes = 1 << 20;                 // the file is read 1 MiB at a time
constexpr std::int64_t kProgressAbove = 50LL * 1000 * 1000;  // progress for files over 50 MB

// The kind of a refresh by its control byte, as the contact sheet names it.
std::string refresh_kind(std::uint8_t control) {
    const std::string label = vboard::contact_sheet_label(1, control);
    return label.substr(label.find(' ') + 1);
}

// sigrok's acquisition comment, "... at 24 MHz", or its first line, "META
// samplerate: 24000000": the sample period in ps.
std::optional<std::int64_t> sigrok_sample_period(const std::string& comments) {
    static const std::regex kRate(R"((?:channels at|samplerate:) ([0-9]+(?:\.[0-9]+)?) ?(Hz|kHz|MHz|GHz)?)");
    std::smatch match;
    if (!std::regex_search(comments, match, kRate)) return std::nullopt;
    double rate = std::stod(match[1].str());
    const std::string unit = match[2].matched ? match[2].str() : "Hz";
    rate *= unit == "kHz" ? 1e3 : unit == "MHz" ? 1e6 : unit == "GHz" ? 1e9 : 1.0;
    if (!(rate >= 1.0 && rate <= 1e12)) return std::nullopt;
    return static_cast<std::int64_t>(std::llround(1e12 / rate));
}

}  // namespace

std::string stopped_line(int signal_number) {
    return "epaper_replay: interrupted by SIG" + vboard::signal_name(signal_number) + "; no files written";
}

namespace {
std::string time_text(std::int64_t ps) { return capture_time(ps); }
}  // namespace

void Replay::log(const std::string& line) {
    wire_log_.append(line);
    wire_log_.append("\n");
}

void Replay::say(const std::string& line) {
    if (findings_ == nullptr || !findings_error_.empty()) return;
    if (std::fputs(line.c_str(), findings_) < 0 || std::fputc('\n', findings_) < 0)
        findings_error_ = std::strerror(errno);
}

void Replay::finding(const std::string& text) {
    say(text);
    log("capture " + text);
}

void Replay::own_violation(const std::string& text) {
    ++violations_;
    say("violation " + text);
    log("violation " + text);
}

void Replay::definitions(const VcdHeader& header, std::vector<int>& channels, std::string& error) {
    decoder_.definitions(header, channels, error);
    if (!error.empty()) return;
    timescale_ps_ = header.timescale_ps;
    sample_period_ps_ = sigrok_sample_period(header.comments);

    std::string reason;
    const auto refuse = [&](const std::string& path) {
        output_error_ = shown(path) + ": " + reason;
        error = output_error_;
    };
    if (!staging_.make(options_.out, reason)) return refuse(options_.out);
    if (!wire_log_.open(staging_.path() + "/" + vboard::detail::kWireLogName)) {
        reason = wire_log_.error();
        return refuse(options_.out);
    }
    findings_ = std::fopen((staging_.path() + "/" + kFindingsName).c_str(), "w+");
    if (findings_ == nullptr) {
        reason = std::strerror(errno);
        return refuse(options_.out);
    }

    PanelModel::Config config;
    config.busy_from_line = true;  // busy as captured; without BUSY, busy obeyed
    config.kept_glasses = kSheetMostRefreshes;
    model_.power_on(config);

    if (header.timescale.empty()) finding("no $timescale in the capture: 1 ns taken");
    if (!decoder_.has(kRst)) finding("no RST channel: reset pulses are not seen; the panel starts awake");
    if (!decoder_.has(kBusy))
        finding("no BUSY channel: the program is taken to wait out every busy period; busy is not checked");
}

std::optional<int> Replay::read() {
    VcdReader reader(*this);
    const std::string capture = shown(options_.capture);
    const int fd = ::open(options_.capture.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        std::fprintf(stderr, "epaper_replay: %s: %s\n", capture.c_str(), std::strerror(errno));
        return kExitBadInput;
    }
    struct stat st {};
    const std::int64_t size = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? st.st_size : -1;
    const bool progress = size > kProgressAbove;
    std::vector<char> piece(kPieceBytes);
    std::int64_t done = 0;
    int shown_percent = -1;
    bool ok = true;
    // A stop signal is seen between pieces and while a read waits.
    const auto stopped = [&] {
        if (StopSignals::noted() == 0) return false;
        ::close(fd);
        discard();
        if (progress) std::fputc('\n', stderr);
        std::fprintf(stderr, "%s\n", stopped_line(StopSignals::noted()).c_str());
        return true;
    };
    for (;;) {
        if (stopped()) return 128 + StopSignals::noted();
        const ssize_t got = ::read(fd, piece.data(), piece.size());
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            if (progress) std::fputc('\n', stderr);
            std::fprintf(stderr, "epaper_replay: %s: %s\n", capture.c_str(), std::strerror(errno));
            ::close(fd);
            return kExitBadInput;
        }
        if (got == 0) break;
        done += got;
        if (!reader.feed(std::string_view(piece.data(), static_cast<std::size_t>(got)))) {
            ok = false;
            break;
        }
        if (progress) {
            const int percent = static_cast<int>(done * 100 / size);
            if (percent != shown_percent) {
                shown_percent = percent;
                std::fprintf(stderr, "\repaper_replay: %s: %d%% read", capture.c_str(), percent);
                std::fflush(stderr);
            }
        }
    }
    ::close(fd);
    if (progress) std::fputc('\n', stderr);
    if (ok) ok = reader.finish();
    if (!ok) {
        discard();
        std::fflush(stdout);
        if (!output_error_.empty())
            std::fprintf(stderr, "epaper_replay: %s; nothing written\n", output_error_.c_str());
        else
            std::fprintf(stderr, "epaper_replay: %s:%lld: %s\n", capture.c_str(),
                         static_cast<long long>(reader.error_line()), shown(reader.error()).c_str());
        return kExitBadInput;
    }
    decoder_.finish();
    return std::nullopt;
}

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
        raised_by_ = 0x10;
        raised_ps_ = ps;
    }
}

void Replay::cut_byte(std::int64_t ps, int bits) {
    at(ps);
    own_violation("byte cut short by CS after " + std::to_string(bits) + " bits at " + time_text(ps));
}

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

void Replay::busy_period_ended(std::int64_t fell_ps) {
    if (!pending_ || busy_rose_ps_ < 0) return;
    const PendingRefresh refresh = *pending_;
    pending_.reset();
    const std::int64_t held = fell_ps - std::max(busy_rose_ps_, refresh.at_ps);
    const vboard::BusyDurations durations;
    const std::int64_t modelled = ((refresh.control & 0x08) ? durations.partial_ns : durations.full_ns) * 1000;
    const std::string kind = refresh_kind(refresh.control);
    const std::string name = "refresh " + std::to_string(refresh.number) + " (" + vboard::hex_byte(refresh.control) +
                             (kind.starts_with("0x") ? "" : ", " + kind) + ")";
    finding(name + ": busy " + seconds_text(held) + " on the capture, " + seconds_text(modelled) + " modelled");
    if (held < kShortestRefreshBusyPs && !timing_warned_) {
        timing_warned_ = true;
        finding("warning: " + name + " held BUSY " + seconds_text(held) +
                ", and no panel drives its glass in under 10 ms: the capture's times are not the panel's "
                "(its idle stretches shortened, as sigrok's compress option does?)");
    }
    for (BusyOfKind& k : busy_kinds_) {
        if (k.kind != kind) continue;
        k.least = std::min(k.least, held);
        k.most = std::max(k.most, held);
        return;
    }
    busy_kinds_.push_back({kind, held, held, modelled});
}

void Replay::refresh_busy_unseen() {
    if (!pending_ || !decoder_.has(kBusy)) return;
    const PendingRefresh refresh = *pending_;
    pending_.reset();
    if (busy_high_ && busy_rose_ps_ >= 0) return;  // still high: the next command is a violation of its own
    finding("refresh " + std::to_string(refresh.number) + " (" + vboard::hex_byte(refresh.control) +
            "): BUSY never rose on the capture after its 0x20 at " + time_text(refresh.at_ps) + " (is BUSY wired?)");
}

void Replay::interval(std::int64_t ps, int rule, std::int64_t measured_ps) {
    // Certainly under the minimum, however the edges fell between samples.
    if (!judged(rule) || !certainly_under(measured_ps, rule_spec(rule).min_ps, resolution_ps())) return;
    Broken& b = broken_[static_cast<std::size_t>(rule)];
    if (b.count++ == 0 || measured_ps < b.worst_ps) {
        b.worst_ps = measured_ps;
        b.worst_at_ps = ps;
    }
}

void Replay::frame_ended(std::int64_t ps) {
    if (!cycle_ends_) return;
    at(ps);
    cycle_ends_ = false;
    timing_lines();
}

void Replay::first_unknown(std::int64_t ps, int channel) {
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
            case kFscl: text = "fSCL: SCLK at " + megahertz_text(b.worst_ps) + ", over 20 MHz"; break;
            case kCsSetup: text = "tCSSU: CS low " + duration_text(b.worst_ps) + " before the first SCLK rise"; break;
            case kCsHold: text = "tCSHLD: CS low " + duration_text(b.worst_ps) + " after the last SCLK fall"; break;
            case kCsHigh: text = "tCSHIGH: CS high " + duration_text(b.worst_ps) + " between transfers"; break;
            case kSclkHigh: text = "tSCLHIGH: SCLK high " + duration_text(b.worst_ps); break;
            case kSclkLow: text = "tSCLLOW: SCLK low " + duration_text(b.worst_ps); break;
        }
        if (rule != kFscl) text += std::string(", under ") + spec.limit_text;
        text += " (" + (b.count == 1 ? std::string("once") : std::to_string(b.count) + " times") +
                " in the refresh cycle, worst at " + time_text(b.worst_at_ps) + ")";
        own_violation(text);
        b = {};
    }
}

void Replay::byte_received(bool data, std::uint8_t value) {
    log(vboard::log_line({data ? vboard::EventKind::Data : vboard::EventKind::Cmd, value, {}}));
}

void Replay::violation(std::string text) {
    ++violations_;
    say("violation " + text + " at " + time_text(now_ps_));
    log(vboard::log_line({vboard::EventKind::Violation, 0, std::move(text)}));
}

void Replay::refreshed(std::uint8_t control, const vboard::Glass& glass) {
    const int number = model_.refresh_count();
    const std::string name = vboard::detail::refresh_png_name(number);
    std::string error;
    if (!vboard::write_glass_png(staging_.path() + "/" + name, glass, &error)) {
        if (failed_pngs_++ == 0) {
            failed_png_ = name;
            png_error_ = error.empty() ? "not written" : error;
            std::fprintf(stderr, "epaper_replay: %s: %s\n", name.c_str(), png_error_.c_str());
        }
    }
    if (controls_.size() < kSheetMostRefreshes) controls_.push_back(control);
    log(vboard::log_line({vboard::EventKind::Refresh, control, name}));
    if (decoder_.has(kBusy)) pending_ = PendingRefresh{number, control, now_ps_};
}

void Replay::note(std::string text, int count) {
    ++notes_;
    log(vboard::log_line({vboard::EventKind::Note, static_cast<std::uint32_t>(count), std::move(text)}));
}

}  // namespace detail

int replay_main(const std::vector<std::string>& args) {
    Options options;
    std::string error;
    if (!parse_options(args, options, error)) {
        std::fprintf(stderr, "epaper_replay: %s\n%s", error.c_str(), kUsage);
        return kExitBadInput;
    }
    if (options.help) {
        std::fputs(kUsage, stdout);
        return kExitClean;
    }
    if (options.version) {
        std::puts("epaper_replay " EPD_REPLAY_VERSION);
        return kExitClean;
    }
    if (const std::string refusal = out_dir_refusal(options.out, options.capture); !refusal.empty()) {
        std::fprintf(stderr, "epaper_replay: --out %s: %s; nothing written\n", epd_host::shown(options.out).c_str(),
                     refusal.c_str());
        return kExitBadInput;
    }
    const StopSignals stop_signals;
    detail::Replay replay(options);
    if (const std::optional<int> status = replay.read()) return *status;
    return replay.finish();
}

}  // namespace epd_replay
