// The names of the faults in EPD_VIRTUAL_FAULTS.
#include <cstdio>
#include <utility>

#include "board/options.h"

namespace vboard {

unsigned parse_faults(const std::string& spec) {
    static constexpr std::pair<const char*, Fault> kNames[] = {
        {"chip-open", kFaultChipOpen}, {"spi-open", kFaultSpiOpen},     {"setup", kFaultSetup},
        {"no-panel", kFaultNoPanel},   {"stuck-busy", kFaultStuckBusy},
    };
    unsigned faults = 0;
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
            if (!known) std::fprintf(stderr, "virtual board: unknown fault '%s' ignored\n", name.c_str());
        }
        start = end + 1;
    }
    return faults;
}

}  // namespace vboard
