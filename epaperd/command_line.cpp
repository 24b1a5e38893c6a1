/*
 * Turns the daemon's arguments into a DaemonOptions in one pass from left to right, and works out
 * the state directory from the environment. Each value goes straight into the caller's struct once
 * it passes its check, so a failed parse leaves the earlier options already set. The parse ends at
 * the first mistake, with `error` saying what it was. Numbers share one strict parser.
 */
#include "command_line.h"

#include <charconv>
#include <cstdlib>
#include <string_view>

namespace epaperd {

namespace {

// The whole text must be one decimal number in [low, high]: from_chars takes no leading space or
// '+', and the check on `end` refuses "80x". Empty text and overflow come back in `ec`. `out` may
// already be changed when this returns false.
bool whole_number(std::string_view text, long long low, long long high, long long& out) {
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size() && out >= low && out <= high;
}

// "ADDRESS:PORT", "[IPv6]:PORT" or ":PORT" (the default address).
bool parse_listen(std::string_view text, DaemonOptions& options, std::string& error) {
    // The last colon splits, so those inside an IPv6 address stay in the host: "[::1]:8080" gives
    // "[::1]" and 8080, and the brackets come off below.
    const std::size_t colon = text.rfind(':');
    long long port = 0;
    if (colon == std::string_view::npos || !whole_number(text.substr(colon + 1), 0, 65535, port)) {
        error = "--listen takes ADDRESS:PORT (PORT 0 to 65535, 0 for a free one), not '" + std::string(text) + "'";
        return false;
    }
    std::string_view host = text.substr(0, colon);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    // With ":9000" the host is empty and the one already in `options` stays.
    if (!host.empty()) options.host = std::string(host);
    options.port = static_cast<int>(port);
    return true;
}

// Bytes, with k, M or G for 1024, 1024^2, 1024^3.
bool parse_size(std::string_view text, std::size_t& out) {
    long long unit = 1;
    if (!text.empty()) {
        switch (text.back()) {
            case 'k': case 'K': unit = 1024; break;
            case 'M': unit = 1024 * 1024; break;
            case 'G': unit = 1024LL * 1024 * 1024; break;
            default: break;
        }
    }
    // Only the suffix is cut, so a bare "M" leaves an empty number and is refused.
    if (unit != 1) text.remove_suffix(1);
    long long value = 0;
    // The limit is divided by the unit before the multiplication, so the product stays within 2^40
    // and cannot overflow a long long: "20M" allows up to 1048576, reads 20 and gives 20971520.
    // Zero is refused.
    if (!whole_number(text, 1, (1LL << 40) / unit, value)) return false;
    out = static_cast<std::size_t>(value * unit);
    return true;
}

}  // namespace

bool parse_command_line(std::span<const char* const> args, DaemonOptions& options, std::string& error) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        // Flags do not end the parse: a mistake after --help still returns false.
        if (arg == "--help" || arg == "-h") { options.help = true; continue; }
        if (arg == "--version") { options.version = true; continue; }
        if (arg == "--verbose" || arg == "-v") { options.verbose = true; continue; }
        // Checked before a value is looked for, so an unknown option in last place is reported as
        // unknown. A new option with a value must be added here and to the chain below, whose last
        // branch takes whatever is left as --full-every.
        const bool takes_value = arg == "--listen" || arg == "--state" || arg == "--watch" || arg == "--token-file" ||
                                 arg == "--max-body" || arg == "--quiet" || arg == "--read-timeout" ||
                                 arg == "--full-every";
        if (!takes_value) {
            error = "unknown option '" + std::string(arg) + "'";
            return false;
        }
        if (i + 1 >= args.size()) {
            error = std::string(arg) + " needs a value";
            return false;
        }
        // Takes the next argument whatever it looks like: "--state --verbose" sets the path to
        // "--verbose".
        const std::string_view value = args[++i];
        long long number = 0;
        if (arg == "--listen") {
            if (!parse_listen(value, options, error)) return false;
        } else if (arg == "--state" || arg == "--watch" || arg == "--token-file") {
            if (value.empty()) {
                error = std::string(arg) + " needs a path, not ''";
                return false;
            }
            (arg == "--state" ? options.state_dir : arg == "--watch" ? options.watch_dir : options.token_file) = value;
        } else if (arg == "--max-body") {
            if (!parse_size(value, options.max_body)) {
                error = "--max-body takes a size in bytes (k, M or G after it), not '" + std::string(value) + "'";
                return false;
            }
        } else if (arg == "--quiet") {
            options.quiet = parse_quiet_hours(value, error);
            if (!options.quiet) return false;
        } else if (arg == "--read-timeout") {
            if (!whole_number(value, 1, 3600, number)) {
                error = "--read-timeout takes whole seconds from 1 to 3600, not '" + std::string(value) + "'";
                return false;
            }
            options.read_timeout_s = static_cast<int>(number);
        } else {
            if (!whole_number(value, 1, 1000, number)) {
                error = "--full-every takes a whole number from 1 to 1000, not '" + std::string(value) + "'";
                return false;
            }
            options.full_refresh_every = static_cast<int>(number);
        }
    }
    return true;
}

std::string default_state_dir() {
    // An empty variable counts as unset. Of several directories, "/a:/b" gives "/a"; without a
    // colon find() returns npos and substr keeps the whole string.
    if (const char* systemd = std::getenv("STATE_DIRECTORY"); systemd != nullptr && *systemd != '\0') {
        const std::string dirs = systemd;
        return dirs.substr(0, dirs.find(':'));
    }
    // Only an absolute path counts; a relative or empty one falls through to HOME.
    if (const char* xdg = std::getenv("XDG_STATE_HOME"); xdg != nullptr && *xdg == '/')
        return std::string(xdg) + "/epaperd";
    if (const char* home = std::getenv("HOME"); home != nullptr && *home == '/')
        return std::string(home) + "/.local/state/epaperd";
    return "";
}

// The defaults in this text are written by hand and must be changed along with those in
// DaemonOptions.
std::string usage_text() {
    return "usage: epaperd [options]\n"
           "Owns the panel: takes pictures over HTTP and from a watched folder, shows one at a time,\n"
           "and serves a page at / that shows what the glass shows.\n"
           "  --listen ADDRESS:PORT  where to listen (default 127.0.0.1:8080; port 0 takes a free one);\n"
           "                         any address but loopback needs a token\n"
           "  --token-file FILE      the API's token (Authorization: Bearer); off loopback without it,\n"
           "                         one is made into STATE/token and printed once\n"
           "  --state DIR            the state (default $STATE_DIRECTORY, else $XDG_STATE_HOME/epaperd,\n"
           "                         else ~/.local/state/epaperd)\n"
           "  --watch DIR            show each PNG or JPEG written or moved into DIR, with the\n"
           "                         options of DIR/epaperd.conf\n"
           "  --quiet HH:MM-HH:MM    jobs wait while these hours last (local time)\n"
           "  --max-body SIZE        the largest request body (default 20M; k, M, G)\n"
           "  --read-timeout SEC     a client that sends nothing this long is cut (default 10)\n"
           "  --full-every N         a full refresh every N partial ones (default 10)\n"
           "  --verbose              a log line for every request\n"
           "  --version, --help\n";
}

}  // namespace epaperd
