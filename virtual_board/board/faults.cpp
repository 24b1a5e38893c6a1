// The names of the faults in EPD_VIRTUAL_FAULTS and the form of
// EPD_VIRTUAL_INTERRUPT.
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <iterator>
#include <set>
#include <string_view>
#include <vector>
#include <utility>

#include "board/options.h"

namespace vboard {

namespace {

// Turns the text of the fault and interrupt settings into the bits, used lines and event count
// that Options carries. parse_faults and parse_used_lines read the same text through the same two
// helpers: the first sets bits and reports bad items on stderr, the second collects lines and
// consumers and skips bad items silently, so nothing is reported twice. Both need the same text,
// or the line-used bit and the list disagree. parse_interrupt prints nothing and leaves the
// message to its caller. This table serves both directions, name to bit and bit to name.
constexpr std::pair<const char*, Fault> kNames[] = {
    {"chip-open", kFaultChipOpen}, {"spi-open", kFaultSpiOpen},     {"setup", kFaultSetup},
    {"no-panel", kFaultNoPanel},   {"stuck-busy", kFaultStuckBusy}, {"chip-denied", kFaultChipDenied},
    {"spi-denied", kFaultSpiDenied}, {"deaf-panel", kFaultDeafPanel}, {"line-used", kFaultLineUsed},
};

constexpr std::string_view kLineUsedPrefix = "line-used:";
constexpr int kHeaderLines = 54;
constexpr std::size_t kConsumerMax = 31;  // the kernel's consumer names hold 31 characters

// The items of a comma-separated list, trimmed of blanks, empty ones left out.
std::vector<std::string> items(const std::string& spec) {
    std::vector<std::string> result;
    std::size_t start = 0;
    // With <=, a text ending in a comma gets one more round, whose empty item is dropped; "a, ,b "
    // gives "a" and "b".
    while (start <= spec.size()) {
        std::size_t end = spec.find(',', start);
        if (end == std::string::npos) end = spec.size();
        const std::string name = spec.substr(start, end - start);
        const auto first = name.find_first_not_of(" \t");
        const auto last = name.find_last_not_of(" \t");
        if (first != std::string::npos) result.push_back(name.substr(first, last - first + 1));
        start = end + 1;
    }
    return result;
}

// "line-used:N:CONSUMER" read into `used`; false when it is not of that form.
bool parse_used_line(const std::string& item, UsedLine& used) {
    const std::string rest = item.substr(kLineUsedPrefix.size());
    const std::size_t colon = rest.find(':');
    // At most two digits before the colon, which also keeps std::stoi below from overflowing.
    if (colon == std::string::npos || colon == 0 || colon > 2) return false;
    const std::string number = rest.substr(0, colon);
    if (!std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; })) return false;
    const int line = std::stoi(number);
    const std::string consumer = rest.substr(colon + 1);
    if (line >= kHeaderLines || consumer.empty() || consumer.size() > kConsumerMax) return false;
    if (!std::all_of(consumer.begin(), consumer.end(), [](char c) { return c >= 0x20 && c < 0x7F; })) return false;
    // Written only after every check, so a refused item leaves `used` as it was.
    used = {line, consumer};
    return true;
}

}  // namespace

const char* fault_name(Fault fault) {
    for (const auto& [text, known] : kNames)
        if (known == fault) return text;
    return "?";
}

unsigned parse_faults(const std::string& spec) {
    unsigned faults = 0;
    std::set<std::string> said;  // bad names, each said once
    for (const std::string& name : items(spec)) {
        // Tested before the table, as these items carry a line and a consumer that no table name
        // could match.
        if (name.starts_with(kLineUsedPrefix)) {
            UsedLine used;
            if (parse_used_line(name, used))
                faults |= kFaultLineUsed;
            else if (said.insert(name).second)
                std::fprintf(stderr, "virtual board: fault '%s' ignored (line-used:LINE:CONSUMER, LINE 0..53)\n",
                             shown(name).c_str());
            continue;
        }
        bool known = false;
        for (const auto& [text, fault] : kNames) {
            // A bare "line-used" is in the table for fault_name only; without a line it is
            // reported here as unknown.
            if (name == text && fault != kFaultLineUsed) {
                faults |= fault;
                known = true;
            }
        }
        if (!known && said.insert(name).second)
            std::fprintf(stderr, "virtual board: unknown fault '%s' ignored\n", shown(name).c_str());
    }
    return faults;
}

std::vector<UsedLine> parse_used_lines(const std::string& spec) {
    std::vector<UsedLine> lines;
    for (const std::string& name : items(spec)) {
        UsedLine used;
        if (!name.starts_with(kLineUsedPrefix) || !parse_used_line(name, used)) continue;
        // The last item for a line wins: "line-used:8:a,line-used:8:b" leaves only consumer "b",
        // so a search by line has one answer.
        std::erase_if(lines, [&](const UsedLine& earlier) { return earlier.line == used.line; });
        lines.push_back(used);
    }
    return lines;
}

bool parse_interrupt(const std::string& spec, Options& options) {
    static constexpr std::pair<const char*, int> kSignals[] = {
        {"INT", SIGINT}, {"TERM", SIGTERM}, {"HUP", SIGHUP}, {"STOP", SIGSTOP}};
    const std::size_t colon = spec.find(':');
    // Without a colon this takes the whole text, as substr then runs to the end.
    const std::string count = spec.substr(0, colon);
    // Twelve digits always fit the unsigned long long that std::stoull returns, so it cannot throw
    // below.
    const bool digits = !count.empty() && count.size() <= 12 &&
                        std::all_of(count.begin(), count.end(), [](char c) { return c >= '0' && c <= '9'; });
    // Events are counted from 1: 0 would never come.
    if (!digits || count.find_first_not_of('0') == std::string::npos) return false;
    int signal_number = SIGINT;
    if (colon != std::string::npos) {
        const std::string name = spec.substr(colon + 1);
        const auto known = std::find_if(std::begin(kSignals), std::end(kSignals),
                                        [&](const auto& entry) { return name == entry.first; });
        // Names must match exactly: "5:" and "5:term" are both refused.
        if (known == std::end(kSignals)) return false;
        signal_number = known->second;
    }
    // The options change only once the whole text has passed: "40:TERM" sets event 40 and SIGTERM,
    // a plain "40" sets SIGINT.
    options.interrupt_after_events = std::stoull(count);
    options.interrupt_signal = signal_number;
    return true;
}

}  // namespace vboard
