// The end of a run: the panel's last check and its pending notes, the
// contact sheet, the stop signal and the closing line of wire.log, the end of
// the VCD and of the call record, the out directory let go, and the one-line
// summary on stderr.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "board/board_state.h"
#include "outputs/contact_sheet.h"
#include "outputs/out_dir.h"

namespace vboard::detail {

namespace {

std::string joined(const std::vector<std::string>& parts, const char* separator) {
    std::string text;
    for (const std::string& part : parts) text += (text.empty() ? "" : separator) + part;
    return text;
}

// "1 refresh", "2 refreshes".
std::string counted(long long count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

}  // namespace

long program_busy_limit_ms() { return EPD_BUSY_TIMEOUT_MS; }

std::string seconds_text(long ms) {
    char text[32];
    std::snprintf(text, sizeof text, "%g s", std::round(static_cast<double>(ms) / 100.0) / 10.0);
    return text;
}

void Board::finish() { finish_run(noted_stop_signal()); }

void Board::finish(int exit_status) { finish_run(stopping_signal(exit_status)); }

void Board::finish_run(int stop_signal) {
    // A forked child that exits ends nothing: the run, its files and its
    // summary are its parent's.
    if (finished_ || ::getpid() != run_process_) return;
    finished_ = true;
    catch_up();
    panel.finish();
    write_contact_sheet();
    stop_signal_ = stop_signal;
    if (stop_signal_ != 0) {
        trace.interrupt_after(0, 0);
        trace.add(EventKind::Signal, static_cast<std::uint32_t>(stop_signal_));
    }
    trace.close(end_line({panel.refresh_count(), trace.violations(), trace.notes(), panel.asleep(), glass_is_white()}));
    trace_wires();
    vcd.close(panel.now_ns());
    calls.close();
    out_lock_.release();
    // The program's own output first, so that a terminal or a pipe shows the
    // summary after it; flushing changes nothing of what was printed.
    std::fflush(stdout);
    std::fprintf(stderr, "%s\n", summary_line().c_str());
}

std::string Board::incomplete_clause() const {
    std::vector<std::string> files;
    const auto add = [&](const std::string& name, const std::string& reason) {
        if (!reason.empty()) files.push_back(name + " (" + reason + ")");
    };
    add(kWireLogName, trace.log_file().error());
    if (failed_pngs_ > 0)
        add(failed_pngs_ == 1 ? failed_png_
                              : failed_png_ + " and " + counted(failed_pngs_ - 1, "more PNG", "more PNGs"),
            png_error_);
    add(kContactSheetName, sheet_error_);
    add("trace " + shown(vcd.file().path()), vcd.file().error());
    add("call record " + shown(calls.file().path()), calls.file().error());
    return files.empty() ? std::string() : "incomplete: " + joined(files, ", ");
}

std::string Board::summary_line() const {
    std::vector<std::string> clauses;
    const std::string notes = notes_counted(trace.notes(), !options.out_dir.empty());
    clauses.push_back("virtual board: " + counted(panel.refresh_count(), "refresh", "refreshes") + ", " +
                      counted(trace.violations(), "violation", "violations") + ", " + notes + ", panel " +
                      (panel.asleep() ? "asleep" : "awake") + ", glass " + (glass_is_white() ? "white" : "mixed"));
    if (stop_signal_ != 0) clauses.push_back("interrupted by SIG" + signal_name(stop_signal_));
    const std::string incomplete = incomplete_clause();
    if (!incomplete.empty()) clauses.push_back(incomplete);
    // The model times every display-mode-1 update alike; the datasheet gives
    // a refresh no time (it lasts as long as its waveform, pp. 13-15), so a
    // fast refresh's time is said to be the full one's.
    const std::vector<std::uint8_t>& controls = trace.refresh_controls();
    const bool fast = std::find(controls.begin(), controls.end(), 0xC7) != controls.end();
    clauses.push_back("on a panel about " + std::to_string(std::llround(static_cast<double>(panel.now_ns()) / 1e9)) +
                      " s" +
                      (fast ? " (each fast refresh timed as a full one: the datasheet gives no refresh time)" : ""));
    if (options.out_dir.empty()) {
        clauses.push_back(no_files_reason_.empty() ? "no files written"
                                                   : "no files written (" + no_files_reason_ + ")");
    } else {
        const bool all_there = trace.log_file().error().empty() && failed_pngs_ == 0 && sheet_error_.empty();
        clauses.push_back((all_there ? "wire.log and PNGs in " : "the rest in ") + shown(options.out_dir));
    }
    return joined(clauses, "; ");
}

void Board::write_contact_sheet() {
    if (options.out_dir.empty() || panel.refresh_count() == 0) return;
    const std::string path = options.out_dir + "/" + kContactSheetName;
    if (!vboard::write_contact_sheet(path, panel.refresh_glasses(), trace.refresh_controls(), &sheet_error_)) {
        if (sheet_error_.empty()) sheet_error_ = "not written";
        std::fprintf(stderr, "virtual board: %s: %s\n", shown(path).c_str(), sheet_error_.c_str());
    }
}

}  // namespace vboard::detail
