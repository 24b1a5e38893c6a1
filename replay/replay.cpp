// epaper_replay (see replay.h): the capture read once, in pieces, through the
// VCD reader and the line decoder into the panel model; the model's reports
// and the capture's own findings written as a virtual run writes them. This
// file holds the program's start, the reading of the capture and the
// outputs' setting up; replay_lines.cpp follows the capture's lines.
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
