/*
 * Keeps the events of a run in order, with a matching list of the times they were added, and hands
 * each one to the log at once. Violations and notes are counted and then take the same path
 * through add(), so they count towards the interrupt too. start() clears the interrupt, so it has
 * to be set afterwards.
 */
#include "board/trace.h"

#include <csignal>

namespace vboard::detail {

void Trace::start(const std::string& wire_log_path) {
    events_.clear();
    times_.clear();
    interrupt_after_ = 0;
    violations_ = 0;
    notes_ = 0;
    log_ = {};                                             // an earlier run's file closes without a closing line
    if (!wire_log_path.empty()) log_.open(wire_log_path);  // a failure is said on stderr
}

void Trace::add(EventKind kind, std::uint32_t value, std::string text) {
    events_.push_back(Event{kind, value, std::move(text)});
    times_.push_back(std::chrono::steady_clock::now());
    log_.add(events_.back());
    // Comes last so that the event is already stored and handed to the log when the handler runs.
    // With a setting of 3, the signal is raised within the third add().
    if (interrupt_after_ != 0 && events_.size() == interrupt_after_) std::raise(interrupt_signal_);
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
