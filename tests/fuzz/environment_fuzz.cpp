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

#include "board/options.h"
#include "fuzz_check.h"

namespace {

void require(bool condition, const char* what) { fuzz_check::require(condition, "environment_fuzz", what); }

constexpr unsigned kAllFaults = vboard::kFaultChipOpen | vboard::kFaultSpiOpen | vboard::kFaultSetup |
                                vboard::kFaultNoPanel | vboard::kFaultStuckBusy;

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
}

// EPD_VIRTUAL_INTERRUPT: "N" or "N:SIGNAL". A value that is refused leaves the
// options as they were; one that is taken gives an event number below 10^12
// and one of the three signals, and its own canonical form reads back the same.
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
    const char* name = options.interrupt_signal == SIGINT    ? "INT"
                       : options.interrupt_signal == SIGTERM ? "TERM"
                       : options.interrupt_signal == SIGHUP  ? "HUP"
                                                             : nullptr;
    require(name != nullptr, "a signal other than INT, TERM or HUP");
    require(text.substr(0, text.find(':')).find_first_not_of("0123456789") == std::string::npos,
            "a count with other characters than digits taken");
    vboard::Options again;
    const std::string canonical = std::to_string(options.interrupt_after_events) + ":" + name;
    require(vboard::parse_interrupt(canonical, again) &&
                again.interrupt_after_events == options.interrupt_after_events &&
                again.interrupt_signal == options.interrupt_signal,
            "the canonical form of a value reads back otherwise");
}

struct Setting {
    const char* variable;
    void (*check)(const std::string& text);
};

constexpr Setting kSettings[] = {
    {"EPD_VIRTUAL_FAULTS", check_faults},
    {"EPD_VIRTUAL_INTERRUPT", check_interrupt},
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
