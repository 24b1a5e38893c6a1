// wire.log: one line for each event on the panel's side of the wires, written
// as the run goes, and a closing line with the run's totals.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>

namespace vboard {

// One wire.log line.
enum class EventKind { Reset, Cmd, Data, Busy, Sleep, Refresh, Violation };
struct Event {
    EventKind kind;
    std::uint32_t value = 0;  // Reset: level; Cmd/Data: byte; Sleep: ms; Refresh: control byte
    std::string text;         // Refresh: PNG file name; Violation: description
    bool operator==(const Event&) const = default;
};

// The wire.log form of one event: "cmd 3C", "busy", "refresh F7 refresh-001.png", ...
std::string log_line(const Event& event);

// The totals the closing line reports.
struct RunTotals {
    int refreshes = 0;
    int violations = 0;
    bool asleep = false;
    bool glass_white = true;
};
// "end refreshes=N violations=N asleep=yes|no glass=white|mixed".
std::string end_line(const RunTotals& totals);

namespace detail {

// The file itself: lines appended as they come, the closing line last.
class WireLogFile {
  public:
    // Starts a new, empty wire.log at `path` (on a fresh object); false if it
    // cannot be written.
    bool open(const std::string& path);
    void add(const Event& event);
    // Writes the closing line and closes the file; does nothing when not open.
    void close(const std::string& last_line);

  private:
    std::ofstream out_;
};

}  // namespace detail

}  // namespace vboard
