// Fuzz target: the parsing of the virtual board's settings, the text a
// program finds in its environment. The first byte picks the setting, the
// rest is its value, cut at the first NUL as the environment would.
//
// Each setting is one line of kSettings: its variable and a check that parses
// arbitrary text and tests what any value must give.
#include <csignal>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "board/options.h"
#include "fuzz_check.h"

namespace {

void require(bool condition, const char* what) { fuzz_check::require(condition, "environment_fuzz", what); }

constexpr unsigned kAllFaults = [] {
    unsigned all = 0;
    for (const vboard::Fault fault : vboard::kAllFaults) all |= fault;
    return all;
}();

// EPD_VIRTUAL_FAULTS: a comma-separated list, so the faults of a list are
// those of its parts, whichever way it is cut at a comma, and a name listed
// twice counts once.
void check_faults(const std::string& text) {
    const unsigned faults = vboard::parse_faults(text);
    require((faults & ~kAllFaults) == 0, "faults outside the known set");
    const std::size_t comma = text.find(',');
    if (comma != std::string::npos) {
        const unsigned parts =
            vboard::parse_faults(text.substr(0, comma)) | vboard::parse_faults(text.substr(comma + 1));
        require(faults == parts, "the faults of a list differ from those of its parts");
    }
    require(vboard::parse_faults(text + "," + text) == faults, "a list named twice gives other faults");
    // Its line-used items: a header line each, once, with a printable consumer
    // the kernel's 31 characters hold, and the fault set exactly when there is one.
    const std::vector<vboard::UsedLine> used = vboard::parse_used_lines(text);
    require(((faults & vboard::kFaultLineUsed) != 0) == !used.empty(), "line-used set without a used line, or the reverse");
    for (std::size_t i = 0; i < used.size(); ++i) {
        require(used[i].line >= 0 && used[i].line < 54, "a used line outside the header");
        require(!used[i].consumer.empty() && used[i].consumer.size() <= 31, "a consumer of no or too many characters");
        for (const char c : used[i].consumer) require(c >= 0x20 && c < 0x7F, "a consumer with an unprintable character");
        for (std::size_t j = 0; j < i; ++j) require(used[j].line != used[i].line, "a used line listed twice");
    }
}

// EPD_VIRTUAL_INTERRUPT: "N" or "N:SIGNAL". A value that is refused leaves the
// options as they were; one that is taken gives an event number from 1 to
// below 10^12 and one of the four signals, and its own canonical form reads
// back the same.
void check_interrupt(const std::string& text) {
    vboard::Options options;
    options.interrupt_after_events = 7;
    options.interrupt_signal = SIGUSR1;
    if (!vboard::parse_interrupt(text, options)) {
        require(options.interrupt_after_events == 7 && options.interrupt_signal == SIGUSR1,
                "a refused value changed the options");
        return;
    }
    require(options.interrupt_after_events < 1000000000000ull, "an event number of more than twelve digits");
    require(options.interrupt_after_events >= 1, "event 0, which never comes, taken");
    const char* name = options.interrupt_signal == SIGINT    ? "INT"
                       : options.interrupt_signal == SIGTERM ? "TERM"
                       : options.interrupt_signal == SIGHUP  ? "HUP"
                       : options.interrupt_signal == SIGSTOP ? "STOP"
                                                             : nullptr;
    require(name != nullptr, "a signal other than INT, TERM, HUP or STOP");
    require(text.substr(0, text.find(':')).find_first_not_of("0123456789") == std::string::npos,
            "a count with other characters than digits taken");
    vboard::Options again;
    const std::string canonical = std::to_string(options.interrupt_after_events) + ":" + name;
    require(vboard::parse_interrupt(canonical, again) &&
                again.interrupt_after_events == options.interrupt_after_events &&
                again.interrupt_signal == options.interrupt_signal,
            "the canonical form of a value reads back otherwise");
}

constexpr unsigned kAllSwitches = vboard::kModelPartialCopy | vboard::kModelResetDefaults |
                                  vboard::kModelSoftResetKeeps | vboard::kModelCounterToWindowStart |
                                  vboard::kModelPartialDrivesAll | vboard::kModelSoftResetStopsAnalog |
                                  vboard::kModelNoWaveformNoUpdate;

// The start line's clauses of the model's settings: "model A, B",
// "durations K=MS, ... ms", "timing panel: ...", in this order, "; " apart.
std::string clause(const std::string& line, const std::string& head) {
    std::size_t at = line.rfind(head, 0) == 0 ? 0 : line.find("; " + head);
    if (at == std::string::npos) return {};
    if (at != 0) at += 2;
    const std::size_t end = line.find("; ", at);
    return line.substr(at + head.size(), end == std::string::npos ? std::string::npos : end - at - head.size());
}

// EPD_VIRTUAL_MODEL: a comma-separated list of switch names, so a list gives
// the switches of its parts, and the start line names the switches back.
void check_switches(const std::string& text) {
    const unsigned switches = vboard::parse_model_switches(text);
    require((switches & ~kAllSwitches) == 0, "switches outside the known set");
    const std::size_t comma = text.find(',');
    if (comma != std::string::npos)
        require(switches == (vboard::parse_model_switches(text.substr(0, comma)) |
                             vboard::parse_model_switches(text.substr(comma + 1))),
                "the switches of a list differ from those of its parts");
    const std::string line = vboard::model_settings_text(switches, {}, false);
    require(line.empty() == (switches == 0), "the start line says switches when there are none, or none when set");
    require(vboard::parse_model_switches(clause(line, "model ")) == switches,
            "the start line's switches read back otherwise");
}

// Whether an item "K=MS" has a decimal MS: digits, with a fraction after a point.
bool decimal_item(const std::string& item) {
    const std::size_t equals = item.find('=');
    if (equals == std::string::npos) return false;
    const std::string value = item.substr(equals + 1);
    const std::size_t point = value.find('.');
    const auto digits = [](const std::string& part) {
        return !part.empty() && part.find_first_not_of("0123456789") == std::string::npos;
    };
    return digits(value.substr(0, point)) && (point == std::string::npos || digits(value.substr(point + 1)));
}

// EPD_VIRTUAL_DURATIONS: items K=MS over the durations given, so a list is its
// parts applied in turn; only a decimal MS is taken; every duration stays at
// or above 0 and below 10^9 ms; the start line names each changed duration
// with a value that reads back the same.
void check_durations(const std::string& text) {
    const vboard::BusyDurations base{1, 2, 3, 4};
    const vboard::BusyDurations durations = vboard::parse_durations(text, base);
    if (text.find(',') == std::string::npos && !(durations == base)) {
        const std::size_t first = text.find_first_not_of(" \t");
        const std::size_t last = text.find_last_not_of(" \t");
        require(decimal_item(text.substr(first, last - first + 1)), "a duration that is not decimal taken");
    }
    for (std::int64_t ns : {durations.reset_ns, durations.load_ns, durations.full_ns, durations.partial_ns})
        require(ns >= 0 && ns < 1'000'000'000'000'000, "a duration below 0 or of 10^9 ms or more");
    const std::size_t comma = text.find(',');
    if (comma != std::string::npos)
        require(durations == vboard::parse_durations(text.substr(comma + 1),
                                                     vboard::parse_durations(text.substr(0, comma), base)),
                "the durations of a list differ from its parts applied in turn");

    const vboard::BusyDurations defaults{};
    const std::string line = vboard::model_settings_text(0, durations, false);
    require(line.empty() == (durations == defaults),
            "the start line says durations when unchanged, or none when changed");
    std::string items = clause(line, "durations ");
    require(line.empty() || (items.size() > 3 && items.compare(items.size() - 3, 3, " ms") == 0),
            "the durations clause does not end in ms");
    if (!items.empty()) items.resize(items.size() - 3);
    require(vboard::parse_durations(items, defaults) == durations, "the start line's durations read back otherwise");
}

// EPD_VIRTUAL_TIMING: only "panel" holds busy in time.
void check_timing(const std::string& text) {
    require(vboard::parse_panel_timing(text) == (text == "panel"), "a timing other than 'panel' taken");
    const std::string line = vboard::model_settings_text(0, {}, text == "panel");
    require(line.empty() != (text == "panel"), "the start line's timing clause is missing or not asked for");
}

struct Setting {
    const char* variable;
    void (*check)(const std::string& text);
};

constexpr Setting kSettings[] = {
    {"EPD_VIRTUAL_FAULTS", check_faults},  {"EPD_VIRTUAL_INTERRUPT", check_interrupt},
    {"EPD_VIRTUAL_MODEL", check_switches}, {"EPD_VIRTUAL_DURATIONS", check_durations},
    {"EPD_VIRTUAL_TIMING", check_timing},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const Setting& setting = kSettings[data[0] % std::size(kSettings)];
    std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    text.resize(text.find('\0') == std::string::npos ? text.size() : text.find('\0'));
    setting.check(text);
    return 0;
}
