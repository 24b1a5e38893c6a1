// The names of the faults in EPD_VIRTUAL_FAULTS and the form of
// EPD_VIRTUAL_INTERRUPT.
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <iterator>
#include <set>
#include <utility>

#include "board/options.h"

namespace vboard {

namespace {

constexpr std::pair<const char*, Fault> kNames[] = {
    {"chip-open", kFaultChipOpen}, {"spi-open", kFaultSpiOpen},     {"setup", kFaultSetup},
    {"no-panel", kFaultNoPanel},   {"stuck-busy", kFaultStuckBusy},
};

}  // namespace

const char* fault_name(Fault fault) {
    for (const auto& [text, known] : kNames)
        if (known == fault) return text;
    return "?";
}

unsigned parse_faults(const std::string& spec) {
    unsigned faults = 0;
    std::set<std::string> said;  // unknown names, each said once
    std::size_t start = 0;
    while (start <= spec.size()) {
        std::size_t end = spec.find(',', start);
        if (end == std::string::npos) end = spec.size();
        std::string name = spec.substr(start, end - start);
        const auto first = name.find_first_not_of(" \t");
        const auto last = name.find_last_not_of(" \t");
        name = first == std::string::npos ? std::string() : name.substr(first, last - first + 1);
        if (!name.empty()) {
            bool known = false;
            for (const auto& [text, fault] : kNames) {
                if (name == text) {
                    faults |= fault;
                    known = true;
                }
            }
            if (!known && said.insert(name).second)
                std::fprintf(stderr, "virtual board: unknown fault '%s' ignored\n", shown(name).c_str());
        }
        start = end + 1;
    }
    return faults;
}

bool parse_interrupt(const std::string& spec, Options& options) {
    static constexpr std::pair<const char*, int> kSignals[] = {{"INT", SIGINT}, {"TERM", SIGTERM}, {"HUP", SIGHUP}};
    const std::size_t colon = spec.find(':');
    const std::string count = spec.substr(0, colon);
    const bool digits = !count.empty() && count.size() <= 12 &&
                        std::all_of(count.begin(), count.end(), [](char c) { return c >= '0' && c <= '9'; });
    // Events are counted from 1: 0 would never come.
    if (!digits || count.find_first_not_of('0') == std::string::npos) return false;
    int signal_number = SIGINT;
    if (colon != std::string::npos) {
        const std::string name = spec.substr(colon + 1);
        const auto known = std::find_if(std::begin(kSignals), std::end(kSignals),
                                        [&](const auto& entry) { return name == entry.first; });
        if (known == std::end(kSignals)) return false;
        signal_number = known->second;
    }
    options.interrupt_after_events = std::stoull(count);
    options.interrupt_signal = signal_number;
    return true;
}

}  // namespace vboard
