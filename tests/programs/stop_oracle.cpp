/*
 * Answers questions about a finished run's wire log by scanning its lines as text, keeping no
 * state between calls. Positions count lines from 1 while the vector counts from 0, so
 * clean[event] is the line just after the event. One predicate, goes_on, defines a safe point for
 * both the search and the check.
 */
#include "stop_oracle.h"

#include <algorithm>

namespace epd_test {

namespace {

bool is_ram_command(const std::string& line) { return line == "cmd 24" || line == "cmd 26"; }

// The last command line before line index `end`, or "".
std::string command_before(const std::vector<std::string>& clean, std::size_t end) {
    for (std::size_t i = end; i > 0; --i)
        if (clean[i - 1].starts_with("cmd ")) return clean[i - 1];
    return {};
}

// Whether line `next` of `clean` is still sent once a stop is asked for.
bool goes_on(const std::vector<std::string>& clean, std::size_t next) {
    // Only the nearest earlier command matters: data after cmd 24 or cmd 26 may stop between two
    // bytes, other data runs to its end. A reset 1 goes on but a reset 0 does not, so a pulse is
    // either not begun or completed.
    const std::string& line = clean[next];
    if (line.starts_with("data ")) return !is_ram_command(command_before(clean, next));
    return line == "reset 1" || line == "busy" || line.starts_with("sleep ") || line.starts_with("refresh ") ||
           line.starts_with("note ");
}

}  // namespace

std::size_t lines_to_safe_point(const std::vector<std::string>& clean, std::size_t event) {
    std::size_t lines = std::min(event, clean.size());
    while (lines < clean.size() && goes_on(clean, lines)) ++lines;
    return lines;
}

std::size_t end_of_transfer(const std::vector<std::string>& clean, std::size_t event, std::size_t block) {
    const auto is_data = [&](std::size_t line) { return line >= 1 && line <= clean.size() && clean[line - 1].starts_with("data "); };
    if (!is_data(event)) return event;
    std::size_t first = event;
    while (is_data(first - 1)) --first;
    std::size_t last = event;
    while (is_data(last + 1)) ++last;
    // Blocks count from the run's first byte, not from the event. With first 10, event 4107 and
    // block 4096, 4097 / 4096 gives 1, so the second block ends at 10 + 8192 - 1 = 8201, or at
    // last if the run is shorter. block must not be 0.
    return std::min(last, first + ((event - first) / block + 1) * block - 1);
}

bool waits_before_safe_point(const std::vector<std::string>& clean, std::size_t event, std::size_t lines) {
    for (std::size_t i = event; i < lines && i < clean.size(); ++i) {
        if (clean[i] != "busy") continue;
        // The wait's panel was busy if nothing but its command's data, pauses,
        // the refresh and its notes came between a 0x12 or 0x20 and its end.
        for (std::size_t j = i; j > 0; --j) {
            const std::string& before = clean[j - 1];
            if (before.starts_with("cmd ")) {
                if (before == "cmd 12" || before == "cmd 20") return true;
                break;
            }
            if (before == "busy" || before.starts_with("reset ")) break;
        }
    }
    return false;
}

bool at_safe_point(const std::vector<std::string>& clean, std::size_t lines) {
    return lines >= clean.size() || !goes_on(clean, lines);
}

PanelAfter panel_after(const std::vector<std::string>& clean, std::size_t lines) {
    PanelAfter panel;
    bool asleep = false;
    for (std::size_t i = 0; i < lines && i < clean.size(); ++i) {
        const std::string& line = clean[i];
        if (line == "cmd 12") {
            panel.initialised = true;
            asleep = false;
        } else if (line == "data 01" && command_before(clean, i) == "cmd 10") {
            asleep = true;
        } else if (line == "reset 1") {
            asleep = false;
        }
    }
    // A reset clears only asleep: cmd 12, cmd 10, data 01 leaves the panel initialised but not
    // awake, and a following reset 1 wakes it, while a reset before the first cmd 12 does not.
    panel.awake = panel.initialised && !asleep;
    return panel;
}

int refreshes_in(const std::vector<std::string>& clean, std::size_t lines) {
    const auto end = clean.begin() + static_cast<std::ptrdiff_t>(std::min(lines, clean.size()));
    return static_cast<int>(
        std::count_if(clean.begin(), end, [](const std::string& line) { return line.starts_with("refresh "); }));
}

}  // namespace epd_test
