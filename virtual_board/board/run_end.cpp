// The end of a run: the panel's last check, the contact sheet, the closing
// line of wire.log, the end of the VCD and of the call record, and the
// one-line summary on stderr.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "board/board_state.h"
#include "outputs/contact_sheet.h"
#include "outputs/out_dir.h"

namespace vboard::detail {

void Board::finish() {
    if (finished_) return;
    finished_ = true;
    catch_up();
    panel.finish();
    write_contact_sheet();
    trace.close(end_line({panel.refresh_count(), trace.violations(), trace.notes(), panel.asleep(), glass_is_white()}));
    trace_wires();
    vcd.close(panel.now_ns());
    calls.close();
    // The program's own output first, so that a terminal or a pipe shows the
    // summary after it; flushing changes nothing of what was printed.
    std::fflush(stdout);
    std::fprintf(stderr, "%s\n", summary_line().c_str());
}

std::string Board::summary_line() const {
    std::vector<std::string> clauses;
    clauses.push_back("virtual board: " + std::to_string(panel.refresh_count()) + " refreshes, " +
                      std::to_string(trace.violations()) + " violations, " + std::to_string(trace.notes()) +
                      " notes, panel " + (panel.asleep() ? "asleep" : "awake") + ", glass " +
                      (glass_is_white() ? "white" : "mixed"));
    clauses.push_back("on a panel about " + std::to_string(std::llround(static_cast<double>(panel.now_ns()) / 1e9)) +
                      " s");
    clauses.push_back(options.out_dir.empty() ? "no files written" : "wire.log and PNGs in " + options.out_dir);
    std::string line;
    for (const std::string& clause : clauses) line += (line.empty() ? "" : "; ") + clause;
    return line;
}

void Board::write_contact_sheet() const {
    if (options.out_dir.empty() || panel.refresh_count() == 0) return;
    std::vector<std::uint8_t> controls;
    for (const Event& event : trace.events())
        if (event.kind == EventKind::Refresh) controls.push_back(static_cast<std::uint8_t>(event.value));
    const std::string path = options.out_dir + "/" + kContactSheetName;
    if (!vboard::write_contact_sheet(path, panel.refresh_glasses(), controls))
        std::fprintf(stderr, "virtual board: cannot write %s\n", path.c_str());
}

}  // namespace vboard::detail
