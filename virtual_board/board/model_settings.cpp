// The model's settings in the environment: its switches, the busy durations
// and the timing.
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <utility>

#include "board/options.h"

namespace vboard {

namespace {

// Calls `each` with every comma-separated item of `spec`, blanks trimmed,
// empty items skipped.
void for_each_item(const std::string& spec, const std::function<void(const std::string&)>& each) {
    std::size_t start = 0;
    while (start <= spec.size()) {
        std::size_t end = spec.find(',', start);
        if (end == std::string::npos) end = spec.size();
        const std::string item = spec.substr(start, end - start);
        const auto first = item.find_first_not_of(" \t");
        if (first != std::string::npos) each(item.substr(first, item.find_last_not_of(" \t") - first + 1));
        start = end + 1;
    }
}

}  // namespace

unsigned parse_model_switches(const std::string& spec) {
    static constexpr std::pair<const char*, ModelSwitch> kNames[] = {
        {"no-partial-copy", kModelNoPartialCopy},
        {"reset-defaults", kModelResetDefaults},
        {"soft-reset-keeps", kModelSoftResetKeeps},
        {"counter-to-window-start", kModelCounterToWindowStart},
    };
    unsigned switches = 0;
    for_each_item(spec, [&](const std::string& name) {
        for (const auto& [text, flag] : kNames) {
            if (name == text) {
                switches |= flag;
                return;
            }
        }
        std::fprintf(stderr, "virtual board: unknown model switch '%s' ignored\n", name.c_str());
    });
    return switches;
}

BusyDurations parse_durations(const std::string& spec, BusyDurations durations) {
    const std::pair<const char*, std::int64_t*> kinds[] = {
        {"reset", &durations.reset_ns},
        {"load", &durations.load_ns},
        {"full", &durations.full_ns},
        {"partial", &durations.partial_ns},
    };
    for_each_item(spec, [&](const std::string& item) {
        const auto equals = item.find('=');
        if (equals != std::string::npos) {
            const std::string kind = item.substr(0, equals), value = item.substr(equals + 1);
            char* end = nullptr;
            const double ms = std::strtod(value.c_str(), &end);
            const bool number = !value.empty() && end && *end == '\0' && ms >= 0 && ms < 1e9;
            for (const auto& [name, target] : kinds) {
                if (number && kind == name) {
                    *target = static_cast<std::int64_t>(ms * 1e6 + 0.5);
                    return;
                }
            }
        }
        std::fprintf(stderr, "virtual board: duration '%s' ignored (reset, load, full or partial=MS)\n", item.c_str());
    });
    return durations;
}

bool parse_panel_timing(const std::string& spec) {
    if (spec == "panel") return true;
    if (!spec.empty()) std::fprintf(stderr, "virtual board: timing '%s' ignored (only 'panel')\n", spec.c_str());
    return false;
}

}  // namespace vboard
