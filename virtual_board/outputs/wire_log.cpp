// The forms of wire.log's lines and the file they go to.
#include "outputs/wire_log.h"

#include "model/panel_types.h"

namespace vboard {

std::string log_line(const Event& event) {
    switch (event.kind) {
        case EventKind::Reset: return "reset " + std::to_string(event.value);
        case EventKind::Cmd: return "cmd " + hex_byte(event.value);
        case EventKind::Data: return "data " + hex_byte(event.value);
        case EventKind::Busy: return "busy";
        case EventKind::Sleep: return "sleep " + std::to_string(event.value);
        case EventKind::Refresh: return "refresh " + hex_byte(event.value) + " " + event.text;
        case EventKind::Violation: return "violation " + event.text;
    }
    return {};
}

std::string end_line(const RunTotals& totals) {
    return "end refreshes=" + std::to_string(totals.refreshes) + " violations=" + std::to_string(totals.violations) +
           " asleep=" + (totals.asleep ? "yes" : "no") + " glass=" + (totals.glass_white ? "white" : "mixed");
}

namespace detail {

bool WireLogFile::open(const std::string& path) {
    out_.open(path, std::ios::out | std::ios::trunc);
    return static_cast<bool>(out_);
}

void WireLogFile::add(const Event& event) {
    if (out_.is_open()) out_ << log_line(event) << '\n';
}

void WireLogFile::close(const std::string& last_line) {
    if (!out_.is_open()) return;
    out_ << last_line << '\n';
    out_.close();
}

}  // namespace detail

}  // namespace vboard
