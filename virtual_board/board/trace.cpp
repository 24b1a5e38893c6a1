#include "board/trace.h"

#include <csignal>

namespace vboard::detail {

void Trace::start(const std::string& wire_log_path, bool keep) {
    keep_ = keep;
    events_.clear();
    times_.clear();
    refresh_controls_.clear();
    count_ = 0;
    interrupt_after_ = 0;
    violations_ = 0;
    notes_ = 0;
    log_ = {};                                             // an earlier run's file closes without a closing line
    if (!wire_log_path.empty()) log_.open(wire_log_path);  // a failure is said on stderr
}

void Trace::add(EventKind kind, std::uint32_t value, std::string text) {
    if (kind == EventKind::Refresh) refresh_controls_.push_back(static_cast<std::uint8_t>(value));
    if (keep_) {
        events_.push_back(Event{kind, value, std::move(text)});
        times_.push_back(std::chrono::steady_clock::now());
        log_.add(events_.back());
    } else if (log_.is_open()) {
        log_.add(Event{kind, value, std::move(text)});
    }
    counted();
}

void Trace::violation(std::string text) {
    ++violations_;
    add(EventKind::Violation, 0, std::move(text));
}

void Trace::note(std::string text, int count) {
    ++notes_;
    add(EventKind::Note, static_cast<std::uint32_t>(count), std::move(text));
}

void Trace::close(const std::string& last_line) { log_.close(last_line); }

}  // namespace vboard::detail
