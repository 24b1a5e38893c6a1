// The board's record of a run: the panel-side events, kept in memory with the
// time of each and written to wire.log as they happen.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "outputs/wire_log.h"

namespace vboard::detail {

class Trace {
  public:
    // Starts a new, empty trace; wire.log goes to `wire_log_path` unless empty.
    void start(const std::string& wire_log_path);
    void add(EventKind kind, std::uint32_t value, std::string text = {});
    void violation(std::string text);
    // A note line, for `count` occurrences in one refresh cycle.
    void note(std::string text, int count);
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
    int notes() const { return notes_; }
    // wire.log's path and first failure (OutputFile::error()).
    const OutputFile& log_file() const { return log_.file(); }

  private:
    std::vector<Event> events_;
    std::vector<std::chrono::steady_clock::time_point> times_;
    WireLogFile log_;
    int violations_ = 0;
    int notes_ = 0;
    std::size_t interrupt_after_ = 0;
    int interrupt_signal_ = 0;
};

}  // namespace vboard::detail
