// The model's settings in the environment: its switches, the busy durations
// and the timing.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "board/options.h"

namespace vboard {

namespace {

// Calls `each` with every comma-separated item of `spec`, blanks trimmed,
// empty items skipped.
void for_each_item(const std::string& spec, const std::function<void(const std::string&)>& each) {
    std::size_t start = 0;
    // The bound is inclusive because the last item ends at the end of the text: for "a, b" (size
    // 4) the passes start at 0 and 2, and the next start, 5, ends the loop. An empty `spec` makes
    // one pass whose item is empty and so is skipped.
    while (start <= spec.size()) {
        std::size_t end = spec.find(',', start);
        if (end == std::string::npos) end = spec.size();
        const std::string item = spec.substr(start, end - start);
        const auto first = item.find_first_not_of(" \t");
        if (first != std::string::npos) each(item.substr(first, item.find_last_not_of(" \t") - first + 1));
        start = end + 1;
    }
}

// Whether `text` is a decimal number of milliseconds: digits, and a fraction
// after a point ("2000", "0.5"); no sign, exponent or hexadecimal.
bool decimal(const std::string& text) {
    const std::size_t point = text.find('.');
    const std::string whole = text.substr(0, point);
    // With no point the fraction is given as "1", so that "2000" passes on its whole part alone.
    // "5." fails on an empty fraction, ".5" on an empty whole part, and "1.2.3" because its
    // fraction "2.3" still holds a point.
    const std::string fraction = point == std::string::npos ? "1" : text.substr(point + 1);
    const auto digits = [](const std::string& part) {
        return !part.empty() && part.find_first_not_of("0123456789") == std::string::npos;
    };
    return digits(whole) && digits(fraction);
}

// Read both ways: parse_model_switches turns a name into its bit, and model_settings_text turns
// set bits back into names, in the order of this table.
constexpr std::pair<const char*, ModelSwitch> kSwitchNames[] = {
    {"partial-copy", kModelPartialCopy},
    {"reset-defaults", kModelResetDefaults},
    {"soft-reset-keeps", kModelSoftResetKeeps},
    {"counter-to-window-start", kModelCounterToWindowStart},
    {"partial-drives-all", kModelPartialDrivesAll},
    {"soft-reset-stops-analog", kModelSoftResetStopsAnalog},
    {"no-waveform-no-update", kModelNoWaveformNoUpdate},
};

// The switch of earlier versions whose assumption is now the default.
constexpr const char* kNowDefault = "no-partial-copy";

// The kinds of busy period as EPD_VIRTUAL_DURATIONS names them.
constexpr std::pair<const char*, std::int64_t BusyDurations::*> kDurationNames[] = {
    {"reset", &BusyDurations::reset_ns},
    {"load", &BusyDurations::load_ns},
    {"full", &BusyDurations::full_ns},
    {"partial", &BusyDurations::partial_ns},
};

}  // namespace

// The bits are ORed together, so the order of the items and a repeated name make no difference to
// the result.
unsigned parse_model_switches(const std::string& spec) {
    unsigned switches = 0;
    std::set<std::string> said;  // names said on stderr, each once
    for_each_item(spec, [&](const std::string& name) {
        // Only a message: no bit is cleared, so "partial-copy,no-partial-copy" still returns
        // kModelPartialCopy.
        if (name == kNowDefault) {
            if (!said.insert(name).second) return;
            std::fprintf(stderr, "virtual board: model switch '%s' is now the default ('partial-copy' turns it)\n",
                         kNowDefault);
            return;
        }
        for (const auto& [text, flag] : kSwitchNames) {
            if (name == text) {
                switches |= flag;
                // Leaves the lambda for this item only; the next item of the list follows.
                return;
            }
        }
        if (said.insert(name).second)
            std::fprintf(stderr, "virtual board: unknown model switch '%s' ignored\n", shown(name).c_str());
    });
    return switches;
}

// `durations` is the caller's copy to start from: a kind that `spec` doesn't name keeps its value,
// and where a kind comes twice the later good item wins.
BusyDurations parse_durations(const std::string& spec, BusyDurations durations) {
    std::set<std::string> said;  // bad items, each said once
    for_each_item(spec, [&](const std::string& item) {
        const auto equals = item.find('=');
        if (equals != std::string::npos) {
            const std::string kind = item.substr(0, equals), value = item.substr(equals + 1);
            char* end = nullptr;
            // strtod alone would also take "1e3", "0x10", "inf" or leading blanks; decimal() below
            // turns those down. Only the ends of an item are trimmed, so "full= 300" is a bad
            // value and "full =300" an unknown kind.
            const double ms = std::strtod(value.c_str(), &end);
            // Under 10^9 ms once rounded to the nanosecond, so that the start
            // line's figure is taken back.
            const double ns = ms * 1e6 + 0.5;
            const bool number = decimal(value) && end && *end == '\0' && ms >= 0 && ns < 1e15;
            for (const auto& [name, member] : kDurationNames) {
                if (number && kind == name) {
                    // The cast cuts off the fraction, and the half added above makes that a
                    // rounding to the nearest nanosecond: "0.5" gives 500000.5, stored as 500000.
                    // The limit of 1e15 keeps the value well inside 64 bits.
                    durations.*member = static_cast<std::int64_t>(ns);
                    return;
                }
            }
        }
        // Reached by an item without '=', with an unknown kind or with a bad value; a good one has
        // returned from the loop above.
        if (said.insert(item).second)
            std::fprintf(stderr, "virtual board: duration '%s' ignored (reset, load, full or partial=MS)\n",
                         shown(item).c_str());
    });
    return durations;
}

// The whole text is compared, untrimmed, so " panel" is reported and leaves the timing off.
bool parse_panel_timing(const std::string& spec) {
    if (spec == "panel") return true;
    if (!spec.empty())
        std::fprintf(stderr, "virtual board: timing '%s' ignored (only 'panel')\n", shown(spec).c_str());
    return false;
}

std::string model_settings_text(unsigned switches, const BusyDurations& durations, bool panel_timing) {
    std::vector<std::string> clauses;
    std::string names;
    for (const auto& [text, flag] : kSwitchNames)
        if (switches & flag) names += (names.empty() ? "" : ", ") + std::string(text);
    if (!names.empty()) clauses.push_back("model " + names);
    std::string changed;
    const BusyDurations defaults{};
    for (const auto& [name, member] : kDurationNames) {
        // Compared by value, so a duration set explicitly to its default isn't listed either.
        if (durations.*member == defaults.*member) continue;
        char text[64];
        // Every digit of the nanoseconds, in decimal: the figure reads back the same.
        const std::int64_t ns = durations.*member;
        std::snprintf(text, sizeof text, "%s=%lld", name, static_cast<long long>(ns / 1000000));
        // 2000500000 ns prints "2000" first; the rest, 500000, becomes "5" without its trailing
        // zeros, giving "2000.5". The padding to six digits keeps leading zeros: 50000 ns is
        // "050000", so "0.05" and not "0.5". A rest of zero is left out here, so a nonzero digit
        // is there to be found.
        if (ns % 1000000 != 0) {
            char fraction[8];
            std::snprintf(fraction, sizeof fraction, "%06lld", static_cast<long long>(ns % 1000000));
            std::string digits = fraction;
            digits.erase(digits.find_last_not_of('0') + 1);
            std::snprintf(text + std::strlen(text), sizeof text - std::strlen(text), ".%s", digits.c_str());
        }
        changed += (changed.empty() ? "" : ", ") + std::string(text);
    }
    if (!changed.empty()) clauses.push_back("durations " + changed + " ms");
    if (panel_timing) clauses.push_back("timing panel: busy held for its modelled time");
    std::string line;
    for (const std::string& clause : clauses) line += (line.empty() ? "" : "; ") + clause;
    return line;
}

}  // namespace vboard
