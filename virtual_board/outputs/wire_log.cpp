// The forms of wire.log's lines and the file they go to.
#include "outputs/wire_log.h"

#include <csignal>
#include <cstring>

#include "model/panel_types.h"

namespace vboard {

// Builds the line without its newline, which WireLogFile::add appends. The event's text goes in
// unchanged, so it must not hold a line break if the log is to keep one line per event.
std::string log_line(const Event& event) {
    switch (event.kind) {
        case EventKind::Reset: return "reset " + std::to_string(event.value);
        case EventKind::Cmd: return "cmd " + hex_byte(event.value);
        case EventKind::Data: return "data " + hex_byte(event.value);
        case EventKind::Busy: return "busy";
        case EventKind::Sleep: return "sleep " + std::to_string(event.value);
        case EventKind::Refresh: return "refresh " + hex_byte(event.value) + " " + event.text;
        case EventKind::Violation: return "violation " + event.text;
        // A count of 1 ends in "(once)", a count of 3 in "(3 times)".
        case EventKind::Note:
            return "note " + event.text +
                   (event.value == 1 ? " (once)" : " (" + std::to_string(event.value) + " times)");
        case EventKind::Signal: return "signal " + signal_name(static_cast<int>(event.value));
    }
    // Reached only if kind holds a value outside the enumerators, since each of them returns
    // above.
    return {};
}

std::string end_line(const RunTotals& totals) {
    return "end refreshes=" + std::to_string(totals.refreshes) + " violations=" + std::to_string(totals.violations) +
           " notes=" + std::to_string(totals.notes) + " asleep=" + (totals.asleep ? "yes" : "no") +
           " glass=" + (totals.glass_white ? "white" : "mixed");
}

std::string notes_counted(int notes, bool in_wire_log) {
    std::string text = std::to_string(notes) + (notes == 1 ? " note" : " notes");
    if (notes > 0)
        text += in_wire_log ? " (not faults: what the datasheet leaves open; in wire.log's note lines)"
                            : " (not faults: what the datasheet leaves open)";
    return text;
}

std::string signal_name(int signal_number) {
    switch (signal_number) {
        case SIGINT: return "INT";
        case SIGTERM: return "TERM";
        case SIGHUP: return "HUP";
        case SIGSTOP: return "STOP";
    }
    return std::to_string(signal_number);
}

namespace detail {

// Command and data bytes take add_byte's path instead of log_line's, so a change to the form of
// either line has to be made in both places.
void WireLogFile::add(const Event& event) {
    if (!out_.is_open()) return;
    if (event.kind == EventKind::Cmd || event.kind == EventKind::Data)
        add_byte(event.kind == EventKind::Data, static_cast<std::uint8_t>(event.value));
    else
        out_.append(log_line(event) + '\n');
}

void WireLogFile::add_byte(bool data, std::uint8_t value) {
    if (!out_.is_open()) return;
    static constexpr char kDigits[] = "0123456789ABCDEF";
    // Exactly fits the longest line: "data " (5), two hex digits and the newline make 8, with no
    // room for a terminating null.
    char line[8];
    const std::size_t word = data ? 5 : 4;  // "data " or "cmd "
    std::memcpy(line, data ? "data " : "cmd ", word);
    // The high nibble comes first: 0x3C gives index 3, then 12, so a command reads "cmd 3C".
    line[word] = kDigits[value >> 4];
    line[word + 1] = kDigits[value & 0xF];
    line[word + 2] = '\n';
    // The length is passed explicitly because the buffer has no terminator: 8 for data, 7 for a
    // command.
    out_.append(std::string_view(line, word + 3));
}

void WireLogFile::close(const std::string& last_line) {
    if (!out_.is_open()) return;
    out_.append(last_line + '\n');
    out_.close();
}

}  // namespace detail

}  // namespace vboard
