// epaper_replay (see replay.h): the capture read once, in pieces, through the
// VCD reader and the line decoder into the panel model; the model's reports
// and the capture's own findings written as a virtual run writes them.
//
// Nothing goes into the out directory until the whole capture has been read:
// the files are written into a staging directory beside it and moved in at
// the end, so that a capture found bad halfway (exit 2) leaves no output.
#include "replay.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <regex>
#include <system_error>

#include "capture_decoder.h"
#include "model/panel_model.h"
#include "outputs/contact_sheet.h"
#include "outputs/glass_png.h"
#include "outputs/out_dir.h"
#include "outputs/wire_log.h"
#include "vcd_reader.h"

#ifndef EPD_REPLAY_VERSION
#error "the build defines EPD_REPLAY_VERSION"
#endif

namespace epd_replay {

namespace {

namespace fs = std::filesystem;
using vboard::detail::PanelModel;

constexpr std::size_t kPieceBytes = 1 << 20;                 // the file is read 1 MiB at a time
constexpr std::int64_t kProgressAbove = 50LL * 1000 * 1000;  // progress for files over 50 MB
constexpr int kSheetMostRefreshes = 60;                      // the contact sheet's cells, at most
constexpr const char* kFindingsName = ".findings";           // standard output's lines, staged

constexpr const char* kUsage =
    "usage: epaper_replay [options] CAPTURE.vcd\n"
    "  --out DIR          where wire.log, the refresh PNGs and the contact sheet go (default epd-replay-out)\n"
    "  --map CH=NAME,...  which capture variable is which panel line, for channels named D0..D7 or 0..7;\n"
    "                     CH is SCLK, MOSI, CS, DC, RST or BUSY\n"
    "  --help, --version\n"
    "Exit status: 0 no violation, 1 violations found, 2 bad options or input (nothing written).\n";

std::string fixed(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    std::string s = text;
    if (s.find('.') != std::string::npos) {
        while (s.back() == '0') s.pop_back();
        if (s.back() == '.') s.pop_back();
    }
    return s;
}

// "14.83 s", "0.383 s", "15 s".
std::string duration_text(std::int64_t ps);
std::string seconds(std::int64_t ps) {
    if (ps < 100'000'000'000) return duration_text(ps);  // under 0.1 s
    const double s = static_cast<double>(ps) / 1e12;
    return fixed(s, s >= 1 ? 2 : 3) + " s";
}

// A short interval: "41.7 ns", "40 ns", "1.2 us", "10 ms".
std::string duration_text(std::int64_t ps) {
    const double ns = static_cast<double>(ps) / 1e3;
    if (ns < 1000) return fixed(ns, 1) + " ns";
    if (ns < 1e6) return fixed(ns / 1e3, 1) + " us";
    if (ns < 1e9) return fixed(ns / 1e6, 1) + " ms";
    return fixed(ns / 1e9, 2) + " s";
}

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

struct Options {
    std::string capture;
    std::string out = "epd-replay-out";
    std::array<std::string, kChannelCount> names{};
};

// False, with the reason in `error`, for options that are not the program's.
bool parse_options(const std::vector<std::string>& args, Options& options, std::string& error, bool& help,
                   bool& version) {
    bool have_capture = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        const auto value = [&](const std::string& option, std::string& into) {
            if (arg.size() > option.size() && arg.compare(0, option.size() + 1, option + "=") == 0) {
                into = arg.substr(option.size() + 1);
                return true;
            }
            if (arg != option) return false;
            if (i + 1 >= args.size()) {
                error = option + " needs a value";
                return true;
            }
            into = args[++i];
            return true;
        };
        std::string map;
        if (arg == "--help" || arg == "-h") {
            help = true;
        } else if (arg == "--version") {
            version = true;
        } else if (value("--out", options.out)) {
            if (!error.empty()) return false;
            if (options.out.empty()) {
                error = "--out needs a directory";
                return false;
            }
        } else if (value("--map", map)) {
            if (!error.empty()) return false;
            std::size_t start = 0;
            while (start <= map.size()) {
                const std::size_t comma = std::min(map.find(',', start), map.size());
                const std::string item = map.substr(start, comma - start);
                start = comma + 1;
                const std::size_t equals = item.find('=');
                if (equals == std::string::npos || equals == 0 || equals + 1 == item.size()) {
                    error = "--map: '" + item + "' is not CHANNEL=NAME";
                    return false;
                }
                std::string key = item.substr(0, equals);
                for (char& c : key) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
                int channel = -1;
                for (int c = 0; c < kChannelCount; ++c)
                    if (key == channel_name(c)) channel = c;
                if (channel < 0) {
                    error = "--map: '" + item.substr(0, equals) + "' is not SCLK, MOSI, CS, DC, RST or BUSY";
                    return false;
                }
                options.names[static_cast<std::size_t>(channel)] = item.substr(equals + 1);
            }
        } else if (arg.size() > 1 && arg[0] == '-') {
            error = "unknown option " + arg;
            return false;
        } else if (have_capture) {
            error = "one capture at a time (" + options.capture + " and " + arg + ")";
            return false;
        } else {
            options.capture = arg;
            have_capture = true;
        }
    }
    if (!have_capture && !help && !version) {
        error = "no capture given";
        return false;
    }
    return true;
}

// One run: the reader's handler, the decoder's sink and the model's observer.
class Replay final : public VcdHandler, public CaptureSink, private vboard::detail::PanelObserver {
  public:
    explicit Replay(const Options& options) : options_(options), decoder_(*this, options.names), model_(*this) {}
    ~Replay() { discard(); }

    // Reads the whole capture; false (with the error said) for bad input.
    bool read();
    // Writes the end of wire.log and the contact sheet, moves the files into
    // the out directory, says the summary; the exit status.
    int finish();

  private:
    // VcdHandler
    void definitions(const VcdHeader& header, std::vector<int>& channels, std::string& error) override;
    void time(std::int64_t ps) override { decoder_.time(ps); }
    void change(int channel, Level level) override { decoder_.change(channel, level); }

    // CaptureSink
    void byte(std::int64_t ps, std::uint8_t value, bool data) override;
    void cut_byte(std::int64_t ps, int bits) override;
    void reset_line(std::int64_t ps, bool level) override;
    void busy_line(std::int64_t ps, bool level) override;
    void interval(std::int64_t ps, int rule, std::int64_t measured_ps) override;
    void first_unknown(std::int64_t ps, int channel) override;
    void frame_ended(std::int64_t ps) override;

    // PanelObserver
    void byte_received(bool data, std::uint8_t value) override;
    void violation(std::string text) override;
    void refreshed(std::uint8_t control, const vboard::Glass& glass) override;
    void note(std::string text, int count) override;

    void log(const std::string& line);
    // A line for standard output, kept until the capture has been read
    // whole: a capture found bad prints nothing but its error.
    void say(const std::string& line);
    // A finding: on standard output, and as a "capture" line in wire.log.
    void finding(const std::string& text);
    // A violation the capture itself shows (not the model): counted, in
    // wire.log and on standard output with its time.
    void own_violation(const std::string& text);
    void at(std::int64_t ps) {
        now_ps_ = ps;
        model_.advance_to(ps / 1000);
    }
    // The timing violations of the refresh cycle that ends, one line a rule.
    void timing_lines();
    // The capture's time resolution now, in ps.
    std::int64_t resolution_ps() const;
    bool judged(int rule) const { return 2 * resolution_ps() <= rule_spec(rule).min_ps; }
    // The refresh waiting for its busy period: its line once busy has fallen
    // (or never rose before the next command that raises busy).
    void busy_period_ended(std::int64_t fell_ps);
    void refresh_busy_unseen();
    void discard();
    bool move_into_out_dir(std::string& error);
    std::string summary() const;

    const Options& options_;
    CaptureDecoder decoder_;
    VcdReader* reader_ = nullptr;
    PanelModel model_;
    std::string staging_;  // where the files go until the capture is read whole
    std::FILE* wire_log_ = nullptr;
    std::FILE* findings_ = nullptr;  // the lines for standard output, in the staging directory
    std::string wire_log_error_;
    std::string output_error_;  // the out directory could not be used
    std::optional<std::int64_t> sample_period_ps_;
    std::int64_t timescale_ps_ = 1000;

    std::int64_t now_ps_ = 0;
    int violations_ = 0;
    int notes_ = 0;
    int last_command_ = -1;
    bool cycle_ends_ = false;  // a 0x20 came: its refresh cycle ends as CS rises
    std::vector<std::uint8_t> controls_;
    std::vector<std::string> png_errors_;

    // Busy as captured.
    bool busy_high_ = false;
    std::int64_t busy_rose_ps_ = -1;
    int raised_by_ = -1;  // the command whose busy period is the last (0x12, 0x20, 0x10)
    std::int64_t raised_ps_ = 0;
    struct PendingRefresh {
        int number;
        std::uint8_t control;
        std::int64_t at_ps;
    };
    std::optional<PendingRefresh> pending_;
    struct BusyOfKind {
        std::string kind;
        std::int64_t least = 0, most = 0, modelled = 0;
    };
    std::vector<BusyOfKind> busy_kinds_;

    // Reset pulses.
    std::int64_t reset_fell_ps_ = -1;

    // Timing rules: this refresh cycle's count and worst interval of each.
    struct Broken {
        long count = 0;
        std::int64_t worst_ps = 0, worst_at_ps = 0;
    };
    std::array<Broken, kRuleCount> broken_{};
};

std::string time_text(std::int64_t ps) { return capture_time(ps); }

void Replay::log(const std::string& line) {
    if (wire_log_ == nullptr) return;
    if (std::fputs(line.c_str(), wire_log_) < 0 || std::fputc('\n', wire_log_) < 0) {
        if (wire_log_error_.empty()) wire_log_error_ = std::strerror(errno);
    }
}

void Replay::say(const std::string& line) {
    if (findings_ == nullptr) return;
    std::fputs(line.c_str(), findings_);
    std::fputc('\n', findings_);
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

    // The staging directory: inside the out directory when it exists (it
    // is removed again if the capture turns out bad), else beside it; on the
    // same file system either way, so that its files move in by renaming.
    const fs::path out = fs::absolute(fs::path(options_.out)).lexically_normal();
    std::error_code code;
    const std::string tag = ".replay-" + std::to_string(::getpid());
    if (fs::is_directory(out, code)) {
        staging_ = (out / tag).string();
    } else {
        const fs::path path = out.has_filename() ? out : out.parent_path();
        staging_ = (path.parent_path() / ("." + path.filename().string() + tag)).string();
    }
    if (::mkdir(staging_.c_str(), 0755) != 0) {
        output_error_ = staging_ + ": " + std::strerror(errno);
        staging_.clear();
        error = output_error_;
        return;
    }
    wire_log_ = std::fopen((staging_ + "/" + vboard::detail::kWireLogName).c_str(), "w");
    if (wire_log_ == nullptr) {
        output_error_ = staging_ + ": " + std::strerror(errno);
        error = output_error_;
        return;
    }
    static char buffer[1 << 16];
    std::setvbuf(wire_log_, buffer, _IOFBF, sizeof buffer);
    findings_ = std::fopen((staging_ + "/" + kFindingsName).c_str(), "w+");
    if (findings_ == nullptr) {
        output_error_ = staging_ + ": " + std::strerror(errno);
        error = output_error_;
        return;
    }

    PanelModel::Config config;
    config.busy_from_line = true;  // busy as captured; without BUSY, busy obeyed
    model_.power_on(config);

    if (header.timescale.empty()) finding("no $timescale in the capture: 1 ns taken");
    if (!decoder_.has(kRst)) finding("no RST channel: reset pulses are not seen; the panel starts awake");
    if (!decoder_.has(kBusy))
        finding("no BUSY channel: the program is taken to wait out every busy period; busy is not checked");
}

bool Replay::read() {
    VcdReader reader(*this);
    reader_ = &reader;
    const int fd = ::open(options_.capture.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        std::fprintf(stderr, "epaper_replay: %s: %s\n", options_.capture.c_str(), std::strerror(errno));
        return false;
    }
    struct stat st {};
    const std::int64_t size = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? st.st_size : -1;
    const bool progress = size > kProgressAbove;
    std::vector<char> piece(kPieceBytes);
    std::int64_t done = 0;
    int shown = -1;
    bool ok = true;
    for (;;) {
        const ssize_t got = ::read(fd, piece.data(), piece.size());
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            if (progress) std::fputc('\n', stderr);
            std::fprintf(stderr, "epaper_replay: %s: %s\n", options_.capture.c_str(), std::strerror(errno));
            ::close(fd);
            return false;
        }
        if (got == 0) break;
        done += got;
        if (!reader.feed(std::string_view(piece.data(), static_cast<std::size_t>(got)))) {
            ok = false;
            break;
        }
        if (progress) {
            const int percent = static_cast<int>(done * 100 / size);
            if (percent != shown) {
                shown = percent;
                std::fprintf(stderr, "\repaper_replay: %s: %d%% read", options_.capture.c_str(), percent);
                std::fflush(stderr);
            }
        }
    }
    ::close(fd);
    if (progress) std::fputc('\n', stderr);
    if (ok) ok = reader.finish();
    if (!ok) {
        std::fflush(stdout);
        if (!output_error_.empty())
            std::fprintf(stderr, "epaper_replay: %s\n", output_error_.c_str());
        else
            std::fprintf(stderr, "epaper_replay: %s:%lld: %s\n", options_.capture.c_str(),
                         static_cast<long long>(reader.error_line()), reader.error().c_str());
        return false;
    }
    decoder_.finish();
    return true;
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
    finding("refresh " + std::to_string(refresh.number) + " (" + vboard::hex_byte(refresh.control) +
            (kind.starts_with("0x") ? "" : ", " + kind) + "): busy " + seconds(held) + " on the capture, " +
            seconds(modelled) + " modelled");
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
    if (!judged(rule) || measured_ps + resolution_ps() > rule_spec(rule).min_ps) return;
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

std::int64_t Replay::resolution_ps() const {
    if (sample_period_ps_) return *sample_period_ps_;
    const std::int64_t gcd = decoder_.timestamp_gcd_ps();
    return gcd > 0 ? gcd : timescale_ps_;
}

void Replay::timing_lines() {
    for (int rule = 0; rule < kRuleCount; ++rule) {
        Broken& b = broken_[static_cast<std::size_t>(rule)];
        if (b.count == 0) continue;
        const RuleSpec& spec = rule_spec(rule);
        std::string text;
        switch (rule) {
            case kFscl:
                text = "fSCL: SCLK at " + fixed(1e6 / static_cast<double>(b.worst_ps), 1) + " MHz, over 20 MHz";
                break;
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
    if (!vboard::write_glass_png(staging_ + "/" + name, glass, &error)) {
        if (png_errors_.empty()) std::fprintf(stderr, "epaper_replay: %s: %s\n", name.c_str(), error.c_str());
        png_errors_.push_back(name);
    }
    controls_.push_back(control);
    log(vboard::log_line({vboard::EventKind::Refresh, control, name}));
    if (decoder_.has(kBusy)) pending_ = PendingRefresh{number, control, now_ps_};
}

void Replay::note(std::string text, int count) {
    ++notes_;
    log(vboard::log_line({vboard::EventKind::Note, static_cast<std::uint32_t>(count), std::move(text)}));
}

int Replay::finish() {
    at(decoder_.last_time_ps() < 0 ? 0 : decoder_.last_time_ps());
    model_.finish();
    timing_lines();
    const std::int64_t end = now_ps_;
    if (decoder_.has(kBusy) && busy_high_ && !model_.asleep() && (raised_by_ == 0x12 || raised_by_ == 0x20)) {
        finding("busy still high at the end of the capture, " + seconds(end - raised_ps_) + " after 0x" +
                vboard::hex_byte(static_cast<std::uint32_t>(raised_by_)));
        pending_.reset();
    }
    refresh_busy_unseen();

    std::vector<std::string> unjudged;
    for (int rule = 0; rule < kRuleCount; ++rule)
        if (!judged(rule)) unjudged.push_back(std::string(rule_spec(rule).symbol) + " " + rule_spec(rule).limit_text);
    if (!unjudged.empty()) {
        std::string list;
        for (std::size_t i = 0; i < unjudged.size(); ++i)
            list += (i == 0 ? "" : i + 1 == unjudged.size() ? " and " : ", ") + unjudged[i];
        finding("sampled every " + duration_text(resolution_ps()) + ": " + list +
                " not judged (a rule needs two samples within its limit)");
    }

    // The contact sheet, of the first refreshes when there are many.
    std::string sheet_error;
    const int refreshes = model_.refresh_count();
    if (refreshes > 0) {
        const int cells = std::min(refreshes, kSheetMostRefreshes);
        if (cells < refreshes)
            finding("the contact sheet shows the first " + std::to_string(cells) + " of " + std::to_string(refreshes) +
                    " refreshes");
        const std::string path = staging_ + "/" + vboard::detail::kContactSheetName;
        if (!vboard::write_contact_sheet(
                path, std::span<const vboard::Glass>(model_.refresh_glasses().data(), static_cast<std::size_t>(cells)),
                std::span<const std::uint8_t>(controls_.data(), static_cast<std::size_t>(cells)), &sheet_error)) {
            std::fprintf(stderr, "epaper_replay: %s: %s\n", vboard::detail::kContactSheetName,
                         sheet_error.empty() ? "not written" : sheet_error.c_str());
            ::unlink(path.c_str());
        }
    }

    bool white = true;
    for (vboard::Ink ink : model_.glass()) white = white && ink == vboard::Ink::White;
    log(vboard::end_line({refreshes, violations_, notes_, model_.asleep(), white}));
    if (std::fflush(wire_log_) != 0 && wire_log_error_.empty()) wire_log_error_ = std::strerror(errno);
    if (std::fclose(wire_log_) != 0 && wire_log_error_.empty()) wire_log_error_ = std::strerror(errno);
    wire_log_ = nullptr;
    if (!wire_log_error_.empty())
        std::fprintf(stderr, "epaper_replay: %s: %s\n", vboard::detail::kWireLogName, wire_log_error_.c_str());

    // The findings to standard output, then the files into the out directory.
    std::rewind(findings_);
    char copy[1 << 14];
    for (std::size_t got; (got = std::fread(copy, 1, sizeof copy, findings_)) > 0;) std::fwrite(copy, 1, got, stdout);
    std::fclose(findings_);
    findings_ = nullptr;
    ::unlink((staging_ + "/" + kFindingsName).c_str());
    std::string error;
    const bool moved = move_into_out_dir(error);
    std::fflush(stdout);
    if (!moved)
        std::fprintf(stderr, "epaper_replay: %s: %s; no files written there\n", options_.out.c_str(), error.c_str());
    std::string line = summary();
    line += moved ? "; wire.log and PNGs in " + options_.out : "; no files written";
    std::fprintf(stderr, "%s\n", line.c_str());
    return violations_ > 0 ? kExitViolations : kExitClean;
}

std::string Replay::summary() const {
    bool white = true;
    for (vboard::Ink ink : model_.glass()) white = white && ink == vboard::Ink::White;
    std::string line = "epaper_replay: " + std::to_string(model_.refresh_count()) + " refreshes, " +
                       std::to_string(violations_) + " violations, " + std::to_string(notes_) + " notes, panel " +
                       (model_.asleep() ? "asleep" : "awake") + ", glass " + (white ? "white" : "mixed");
    const std::int64_t first = std::max<std::int64_t>(decoder_.first_time_ps(), 0);
    line += "; capture " + seconds(now_ps_ - first);
    if (!busy_kinds_.empty()) {
        line += "; busy on the capture:";
        for (std::size_t i = 0; i < busy_kinds_.size(); ++i) {
            const BusyOfKind& k = busy_kinds_[i];
            line += (i == 0 ? " " : ", ") + k.kind + " " +
                    (k.least == k.most || seconds(k.least) == seconds(k.most)
                         ? seconds(k.most)
                         : seconds(k.least).substr(0, seconds(k.least).size() - 2) + "-" + seconds(k.most)) +
                    " (" + seconds(k.modelled) + " modelled)";
        }
    }
    return line;
}

bool Replay::move_into_out_dir(std::string& error) {
    vboard::detail::OutDirLock lock;
    if (!lock.take(options_.out, error)) {
        discard();
        return false;
    }
    vboard::detail::remove_earlier_pictures(options_.out);
    std::error_code code;
    std::vector<fs::path> staged;
    for (const auto& entry : fs::directory_iterator(staging_, code)) staged.push_back(entry.path());
    for (const fs::path& file : staged) {
        const fs::path target = fs::path(options_.out) / file.filename();
        fs::rename(file, target, code);
        if (code) {
            error = file.filename().string() + ": " + code.message();
            discard();
            return false;
        }
    }
    discard();
    return true;
}

void Replay::discard() {
    for (std::FILE** file : {&wire_log_, &findings_}) {
        if (*file == nullptr) continue;
        std::fclose(*file);
        *file = nullptr;
    }
    if (staging_.empty()) return;
    std::error_code code;
    fs::remove_all(staging_, code);
    staging_.clear();
}

}  // namespace

std::string capture_time(std::int64_t ps) {
    char text[48];
    std::snprintf(text, sizeof text, "%lld.%06lld s", static_cast<long long>(ps / 1'000'000'000'000),
                  static_cast<long long>(ps % 1'000'000'000'000 / 1'000'000));
    return text;
}

int replay_main(const std::vector<std::string>& args) {
    Options options;
    std::string error;
    bool help = false, version = false;
    if (!parse_options(args, options, error, help, version)) {
        std::fprintf(stderr, "epaper_replay: %s\n%s", error.c_str(), kUsage);
        return kExitBadInput;
    }
    if (help) {
        std::fputs(kUsage, stdout);
        return kExitClean;
    }
    if (version) {
        std::puts("epaper_replay " EPD_REPLAY_VERSION);
        return kExitClean;
    }
    Replay replay(options);
    if (!replay.read()) return kExitBadInput;
    return replay.finish();
}

}  // namespace epd_replay
