// One run of epaper_replay (replay.h): the reader's handler, the decoder's
// sink and the model's observer. replay.cpp reads the capture,
// replay_lines.cpp follows its lines; replay_finish.cpp ends the run: the last findings, the contact
// sheet, the files moved into the out directory and the summary.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "capture_decoder.h"
#include "capture_timing.h"
#include "model/panel_model.h"
#include "outputs/output_file.h"
#include "replay_options.h"
#include "staging.h"
#include "vcd_reader.h"

namespace epd_replay::detail {

inline constexpr int kSheetMostRefreshes = 60;             // the contact sheet's cells, at most
inline constexpr const char* kFindingsName = ".findings";  // standard output's lines, staged

// "epaper_replay: interrupted by SIGINT; no files written".
std::string stopped_line(int signal_number);

// One run: the reader's handler, the decoder's sink and the model's observer.
class Replay final : public VcdHandler, public CaptureSink, private vboard::detail::PanelObserver {
  public:
    explicit Replay(const Options& options)
        : options_(options), decoder_(*this, options.names), model_(*this), wire_log_(64 * 1024, false) {}
    ~Replay() { discard(); }

    // Reads the whole capture; the exit status if it ends the run (bad input,
    // a stop signal), with the reason said.
    std::optional<int> read();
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
    std::int64_t resolution_ps() const {
        return capture_resolution_ps(sample_period_ps_, decoder_.timestamp_gcd_ps(), timescale_ps_);
    }
    bool judged(int rule) const { return rule_judged(rule_spec(rule).min_ps, resolution_ps()); }
    // The refresh waiting for its busy period: its line once busy has fallen
    // (or never rose before the next command that raises busy).
    void busy_period_ended(std::int64_t fell_ps);
    void refresh_busy_unseen();
    void discard();
    // The files that failed, "incomplete: wire.log (REASON), ...", empty if none.
    std::string incomplete_clause() const;
    std::string summary(bool files_written) const;

    const Options& options_;
    CaptureDecoder decoder_;
    vboard::detail::PanelModel model_;
    Staging staging_;  // where the files go until the capture is read whole
    vboard::detail::OutputFile wire_log_;
    std::FILE* findings_ = nullptr;  // the lines for standard output, in the staging directory
    std::string findings_error_;
    std::string output_error_;  // the staging directory could not be made
    std::optional<std::int64_t> sample_period_ps_;
    std::int64_t timescale_ps_ = 1000;

    std::int64_t now_ps_ = 0;
    int violations_ = 0;
    int notes_ = 0;
    int last_command_ = -1;
    bool cycle_ends_ = false;        // a 0x20 came: its refresh cycle ends as CS rises
    std::vector<std::uint8_t> controls_;  // of the refreshes the contact sheet shows
    int failed_pngs_ = 0;
    std::string failed_png_, png_error_;  // the first that failed, and why
    std::string sheet_error_;
    bool timing_warned_ = false;  // the capture's busy times cannot be the panel's (said once)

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

}  // namespace epd_replay::detail
