// The end of a replay's run (replay_run.h): the last findings, the contact
// sheet, wire.log's closing line, the files moved into the out directory and
// the summary, with what could not be written named.
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "outputs/contact_sheet.h"
#include "outputs/out_dir.h"
#include "terminal_text.h"
#include "outputs/wire_log.h"
#include "replay.h"
#include "replay_run.h"
#include "stop_signals.h"

namespace epd_replay::detail {

namespace {

// "1 refresh", "2 refreshes".
std::string counted(long long count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

}  // namespace

// Runs after read() has returned without a status. Findings and log lines stay in the staging
// directory until a last check for a stop signal; after it they go to standard output and the out
// directory, and the summary to standard error. A finding has to be said before the findings are
// copied, and a log line written before wire_log_ closes.
int Replay::finish() {
    // A capture without timestamps has a last time of -1, taken here as 0.
    at(decoder_.last_time_ps() < 0 ? 0 : decoder_.last_time_ps());
    model_.finish();
    timing_lines();
    const std::int64_t end = now_ps_;
    if (decoder_.has(kBusy) && busy_high_ && !model_.asleep() && (raised_by_ == 0x12 || raised_by_ == 0x20)) {
        finding("busy still high at the end of the capture, " + seconds_text(end - raised_ps_) + " after 0x" +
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

    // The contact sheet, of the first refreshes (the model keeps their glass only).
    const int refreshes = model_.refresh_count();
    if (refreshes > 0) {
        // The model may keep fewer glasses than there were refreshes. controls_ has to hold at
        // least this many entries for the span below.
        const std::size_t cells = model_.refresh_glasses().size();
        if (static_cast<int>(cells) < refreshes)
            finding("the contact sheet shows the first " + std::to_string(cells) + " of " +
                    std::to_string(refreshes) + " refreshes");
        const std::string path = staging_.path() + "/" + vboard::detail::kContactSheetName;
        if (!vboard::write_contact_sheet(path, model_.refresh_glasses(),
                                         std::span<const std::uint8_t>(controls_.data(), cells), &sheet_error_)) {
            // An empty reason would count as success in incomplete_clause(), so a failure without
            // one gets a text. The partial sheet is then removed before the staged files move.
            if (sheet_error_.empty()) sheet_error_ = "not written";
            std::fprintf(stderr, "epaper_replay: %s: %s\n", vboard::detail::kContactSheetName, sheet_error_.c_str());
            ::unlink(path.c_str());
        }
    }

    bool white = true;
    for (vboard::Ink ink : model_.glass()) white = white && ink == vboard::Ink::White;
    log(vboard::end_line({refreshes, violations_, notes_, model_.asleep(), white}));
    wire_log_.close();  // a failed wire.log ends with its last whole line
    if (wire_log_.failed())
        std::fprintf(stderr, "epaper_replay: %s: %s\n", vboard::detail::kWireLogName, wire_log_.error().c_str());
    // A write error may show only at this flush, as the findings are buffered. An earlier error is
    // kept, being the first cause.
    if (findings_error_.empty() && std::fflush(findings_) != 0) findings_error_ = std::strerror(errno);
    if (!findings_error_.empty())
        std::fprintf(stderr, "epaper_replay: the findings: %s (those before it follow)\n", findings_error_.c_str());

    // The last point at which a signal can still leave no output: no finding has reached standard
    // output and no file the out directory.
    if (const int signal_number = StopSignals::noted(); signal_number != 0) {
        discard();
        std::fprintf(stderr, "%s\n", stopped_line(signal_number).c_str());
        return 128 + signal_number;
    }
    // The findings to standard output, then the files into the out directory.
    std::rewind(findings_);
    char copy[1 << 14];
    for (std::size_t got; (got = std::fread(copy, 1, sizeof copy, findings_)) > 0;) std::fwrite(copy, 1, got, stdout);
    // Setting findings_ to null keeps discard() from closing it again. The findings file is
    // unlinked so that it does not move with the others.
    std::fclose(findings_);
    findings_ = nullptr;
    ::unlink((staging_.path() + "/" + kFindingsName).c_str());
    std::string error;
    const bool moved = staging_.move_into(options_.out, error);
    // Flushed before the summary is printed, so that on a shared terminal the findings stand above
    // it.
    std::fflush(stdout);
    const std::string out = epd_host::shown(options_.out);
    if (!moved) std::fprintf(stderr, "epaper_replay: %s: %s; no files written there\n", out.c_str(), error.c_str());
    std::string line = summary(moved);
    const std::string incomplete = incomplete_clause();
    if (!incomplete.empty()) line += "; " + incomplete;
    if (!moved)
        line += "; no files written (" + out + ": " + error + ")";
    else
        line += (incomplete.empty() ? "; wire.log and PNGs in " : "; the rest in ") + out;
    std::fprintf(stderr, "%s\n", line.c_str());
    // Files not written whole outrank violations: three violations together with a failed wire.log
    // give 2, not 1.
    if (!moved || !incomplete.empty()) return kExitBadInput;
    return violations_ > 0 ? kExitViolations : kExitClean;
}

// An empty reason means that a file has nothing to report, and an empty result that none has.
std::string Replay::incomplete_clause() const {
    std::vector<std::string> files;
    const auto add = [&](const std::string& name, const std::string& reason) {
        if (!reason.empty()) files.push_back(name + " (" + reason + ")");
    };
    add(vboard::detail::kWireLogName, wire_log_.error());
    // Failed PNGs share one entry: with three, it is the name in failed_png_, then " and 2 more
    // PNGs", then the reason in brackets.
    if (failed_pngs_ > 0)
        add(failed_pngs_ == 1 ? failed_png_ : failed_png_ + " and " + counted(failed_pngs_ - 1, "more PNG", "more PNGs"),
            png_error_);
    add(vboard::detail::kContactSheetName, sheet_error_);
    add("the findings", findings_error_);
    std::string text;
    for (const std::string& file : files) text += (text.empty() ? "incomplete: " : ", ") + file;
    return text;
}

std::string Replay::summary(bool files_written) const {
    bool white = true;
    for (vboard::Ink ink : model_.glass()) white = white && ink == vboard::Ink::White;
    std::string line = "epaper_replay: " + std::to_string(model_.refresh_count()) + " refreshes, " +
                       std::to_string(violations_) + " violations, " + vboard::notes_counted(notes_, files_written) + ", panel " +
                       (model_.asleep() ? "asleep" : "awake") + ", glass " + (white ? "white" : "mixed");
    // The first time is -1 without timestamps, hence the floor of 0. A capture from 2 s to 14.5 s
    // gives "12.5 s".
    const std::int64_t first = std::max<std::int64_t>(decoder_.first_time_ps(), 0);
    line += "; capture " + seconds_text(now_ps_ - first);
    if (!busy_kinds_.empty()) {
        line += "; busy on the capture:";
        for (std::size_t i = 0; i < busy_kinds_.size(); ++i) {
            const BusyOfKind& k = busy_kinds_[i];
            // The texts are compared below, not the times, so 14.831 s and 14.834 s both read
            // "14.83 s" and print as one value.
            const std::string least = seconds_text(k.least), most = seconds_text(k.most);
            const std::size_t unit = least.rfind(' ');
            // "0.399-0.4 s"; "900 ms-1.2 s" when the units differ.
            const std::string range = least == most                                  ? most
                                      : least.substr(unit) == most.substr(most.rfind(' ')) ? least.substr(0, unit) + "-" + most
                                                                                         : least + "-" + most;
            line += (i == 0 ? " " : ", ") + k.kind + " " + range + " (" + seconds_text(k.modelled) + " modelled)";
        }
    }
    return line;
}

// Also reached before the findings file is open, and from finish() after wire_log_ has been closed
// once. Both files are closed before the staging directory is discarded.
void Replay::discard() {
    if (findings_ != nullptr) std::fclose(findings_);
    findings_ = nullptr;
    wire_log_.close();
    staging_.discard();
}

}  // namespace epd_replay::detail
