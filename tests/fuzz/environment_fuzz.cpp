// Fuzz target: the parsing of the virtual board's settings, the text a
// program finds in its environment. The first byte picks the setting, the
// rest is its value, cut at the first NUL as the environment would.
//
// Each setting is one line of kSettings: its variable and a check that parses
// arbitrary text and tests what any value must give.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "board/options.h"

namespace {

void require(bool condition, const char* what) {
    if (condition) return;
    std::fprintf(stderr, "environment_fuzz: %s\n", what);
    std::abort();
}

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

struct Setting {
    const char* variable;
    void (*check)(const std::string& text);
};

constexpr Setting kSettings[] = {
    {"EPD_VIRTUAL_FAULTS", check_faults},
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
