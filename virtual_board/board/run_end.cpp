// The end of a run: the panel's last check, the contact sheet, the closing
// line of wire.log, the end of the VCD and of the call record, and the
// one-line summary on stderr.
#include <cstdio>
#include <vector>

#include "board/board_state.h"
#include "outputs/contact_sheet.h"
#include "outputs/out_dir.h"

namespace vboard::detail {

void Board::finish() {
    if (finished_) return;
    finished_ = true;
    panel.finish();
    write_contact_sheet();
    trace.close(end_line({panel.refresh_count(), trace.violations(), panel.asleep(), glass_is_white()}));
    vcd.close();
    calls.close();
    // The program's own output first, so that a terminal or a pipe shows the
    // summary after it; flushing changes nothing of what was printed.
    std::fflush(stdout);
    std::fprintf(stderr, "virtual board: %d refreshes, %d violations, panel %s, glass %s; %s%s\n",
                 panel.refresh_count(), trace.violations(), panel.asleep() ? "asleep" : "awake",
                 glass_is_white() ? "white" : "mixed",
                 options.out_dir.empty() ? "no files written" : "wire.log and PNGs in ", options.out_dir.c_str());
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
