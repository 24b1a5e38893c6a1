// epaper_replay's command line (replay_options.h).
#include "replay_options.h"

#include <algorithm>

#include "terminal_text.h"

namespace epd_replay {

// The default directory is spelled out here and in Options::out; a change needs both.
const char* const kUsage =
    "usage: epaper_replay [options] CAPTURE.vcd\n"
    "  --out DIR          where wire.log, the refresh PNGs and the contact sheet go (default epd-replay-out)\n"
    "  --map CH=NAME,...  which capture variable is which panel line, for channels named D0..D7 or 0..7;\n"
    "                     CH is SCLK, MOSI, CS, DC, RST or BUSY\n"
    "  --help, --version\n"
    "Exit status: 0 no violation, 1 violations found, 2 bad options or input, or files not written whole;\n"
    "128 + N stopped by signal N (nothing written).\n";

// `error` must come in empty: a missing value is recognised by its being set. Parsing goes on
// after --help and --version, so a bad argument later still fails. A repeated --out replaces the
// earlier one.
bool parse_options(const std::vector<std::string>& args, Options& options, std::string& error) {
    using epd_host::shown;
    bool have_capture = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // True means that the argument is this option, not that a value was found; the caller
        // checks `error` for that. Both "--out=DIR" and "--out DIR" match, the second moving i
        // past the value, while "--outer" matches neither.
        const auto value = [&](const std::string& option, std::string& into) {
            if (arg.size() > option.size() && arg.compare(0, option.size() + 1, option + "=") == 0) {
                into = arg.substr(option.size() + 1);
                return true;
            }
            if (arg != option) return false;
            if (i + 1 >= args.size()) {
                error = option + " needs a value";
                return true;
            }
            into = args[++i];
            return true;
        };
        std::string map;
        if (arg == "--help" || arg == "-h") {
            options.help = true;
        } else if (arg == "--version") {
            options.version = true;
        } else if (value("--out", options.out)) {
            if (!error.empty()) return false;
            // Reached by "--out=" or by an empty argument after --out.
            if (options.out.empty()) {
                error = "--out needs a directory";
                return false;
            }
        } else if (value("--map", map)) {
            if (!error.empty()) return false;
            std::size_t start = 0;
            // The last item's comma is taken as map.size(), so start ends one past it:
            // "CS=D0,DC=D1" has 11 characters and start goes 0, 6, 12. An empty map or a trailing
            // comma gives an empty item, which is refused below.
            while (start <= map.size()) {
                const std::size_t comma = std::min(map.find(',', start), map.size());
                const std::string item = map.substr(start, comma - start);
                start = comma + 1;
                const std::size_t equals = item.find('=');
                // The split is at the first '=', so a variable's name may hold more of them.
                if (equals == std::string::npos || equals == 0 || equals + 1 == item.size()) {
                    error = "--map: '" + shown(item) + "' is not CHANNEL=NAME";
                    return false;
                }
                std::string key = item.substr(0, equals);
                // Only the channel is made upper case, so "cs=D0" works; the variable's name keeps
                // its case.
                for (char& c : key) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
                int channel = -1;
                for (int c = 0; c < kChannelCount; ++c)
                    if (key == channel_name(c)) channel = c;
                if (channel < 0) {
                    error = "--map: '" + shown(item.substr(0, equals)) + "' is not SCLK, MOSI, CS, DC, RST or BUSY";
                    return false;
                }
                // A channel given twice keeps its last name.
                options.names[static_cast<std::size_t>(channel)] = item.substr(equals + 1);
            }
        } else if (arg.size() > 1 && arg[0] == '-') {
            // A lone "-" does not come here: it is taken as the capture's name.
            error = "unknown option " + shown(arg);
            return false;
        } else if (have_capture) {
            error = "one capture at a time (" + shown(options.capture) + " and " + shown(arg) + ")";
            return false;
        } else {
            options.capture = arg;
            have_capture = true;
        }
    }
    if (!have_capture && !options.help && !options.version) {
        error = "no capture given";
        return false;
    }
    return true;
}

}  // namespace epd_replay
