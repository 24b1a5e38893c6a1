// The board's record of a run: the panel-side events, kept in memory with the
// time of each when the run asks for it, and written to wire.log as they
// happen. A byte that neither wants costs a test of two flags.
#pragma once

#include <chrono>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "outputs/wire_log.h"

namespace vboard::detail {

class Trace {
  public:
    // Starts a new, empty trace; wire.log goes to `wire_log_path` unless
    // empty, and with `keep` the events stay in memory for events().
    void start(const std::string& wire_log_path, bool keep);
    void add(EventKind kind, std::uint32_t value, std::string text = {});
    // A byte the panel received, as a command or data byte: the hot path.
    void add_byte(bool data, std::uint8_t value) {
        if (keep_) {
            add(data ? EventKind::Data : EventKind::Cmd, value);
            return;
        }
        if (log_.is_open()) log_.add_byte(data, value);
        counted();
    }
    void violation(std::string text);
    // A note line, for `count` occurrences in one refresh cycle.
    void note(std::string text, int count);
    // Whether an event's text is read: kept in memory or written to wire.log.
    bool wants_texts() const { return keep_ || log_.is_open(); }
    // Raises `signal` right after event number `events` (from 1) is added; 0: never.
    void interrupt_after(std::size_t events, int signal) {
        interrupt_after_ = events;
        interrupt_signal_ = signal;
    }
    // Writes the closing line and closes wire.log.
    void close(const std::string& last_line);

    const std::vector<Event>& events() const { return events_; }
    const std::vector<std::chrono::steady_clock::time_point>& times() const { return times_; }
    int violations() const { return violations_; }
    // The control byte of every refresh line, in order, kept or not.
    const std::vector<std::uint8_t>& refresh_controls() const { return refresh_controls_; }
    int notes() const { return notes_; }
    // wire.log's path and first failure (OutputFile::error()).
    const OutputFile& log_file() const { return log_.file(); }

  private:
    // Counts an event, kept or not, and raises the interrupt after the chosen one.
    void counted() {
        if (++count_ == interrupt_after_) [[unlikely]]
            std::raise(interrupt_signal_);
    }

    bool keep_ = true;
    std::vector<Event> events_;
    std::vector<std::chrono::steady_clock::time_point> times_;
    std::vector<std::uint8_t> refresh_controls_;
    WireLogFile log_;
    int violations_ = 0;
    int notes_ = 0;
    std::size_t count_ = 0;            // events so far, kept or not
    std::size_t interrupt_after_ = 0;  // 0: never, as count_ is 1 or more once counted
    int interrupt_signal_ = 0;
};

}  // namespace vboard::detail
