// wire.log: one line for each event on the panel's side of the wires, written
// as the run goes, and a closing line with the run's totals.
#pragma once

#include <cstdint>
#include <string>

#include "outputs/output_file.h"

namespace vboard {

// One wire.log line.
enum class EventKind { Reset, Cmd, Data, Busy, Sleep, Refresh, Violation, Note, Signal };
struct Event {
    EventKind kind;
    std::uint32_t value = 0;  // Reset: level; Cmd/Data: byte; Sleep: ms; Refresh: control byte; Note: count;
                              // Signal: number
    std::string text;         // Refresh: PNG file name; Violation, Note: description
    bool operator==(const Event&) const = default;
};

// The wire.log form of one event: "cmd 3C", "busy", "refresh F7 refresh-001.png",
// "note TEXT (3 times)", "signal INT", ...
std::string log_line(const Event& event);

// The totals the closing line reports.
struct RunTotals {
    int refreshes = 0;
    int violations = 0;
    int notes = 0;  // note lines
    bool asleep = false;
    bool glass_white = true;
};
// "end refreshes=N violations=N notes=N asleep=yes|no glass=white|mixed".
std::string end_line(const RunTotals& totals);

// "N notes" for a run's summary, with what they are when there are any: no
// fault, but what the stream relies on where the datasheet is silent; and,
// when wire.log was written, where to read them.
std::string notes_counted(int notes, bool in_wire_log);

// "INT", "TERM", "HUP" for the stop signals, otherwise the number.
std::string signal_name(int signal_number);

namespace detail {

// The file itself: lines appended as they come, the closing line last.
class WireLogFile {
  public:
    // Starts a new, empty wire.log at `path` (on a fresh object); false (said
    // on stderr) if it cannot be written.
    bool open(const std::string& path) { return out_.open(path); }
    bool is_open() const { return out_.is_open(); }
    void add(const Event& event);
    // The line of a command or data byte ("cmd XX", "data XX"), written
    // without building a string.
    void add_byte(bool data, std::uint8_t value);
    // Writes the closing line and closes the file; does nothing when not open.
    void close(const std::string& last_line);
    // The file's path and its first failure, if any.
    const OutputFile& file() const { return out_; }

  private:
    OutputFile out_{64 * 1024};
};

}  // namespace detail

}  // namespace vboard
