// epaperd's command line.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>

#include "quiet_hours.h"

namespace epaperd {

struct DaemonOptions {
    std::string host = "127.0.0.1";
    int port = 8080;
    std::string state_dir;  // empty: from the environment (default_state_dir)
    std::string watch_dir;
    std::string token_file;
    std::size_t max_body = 20 * 1024 * 1024;
    int read_timeout_s = 10;
    int full_refresh_every = 10;
    std::optional<QuietHours> quiet;
    bool verbose = false;
    bool help = false;
    bool version = false;
};

// On a mistake returns false with one line saying it.
bool parse_command_line(std::span<const char* const> args, DaemonOptions& options, std::string& error);

// systemd's $STATE_DIRECTORY (its first entry), else $XDG_STATE_HOME/epaperd,
// else $HOME/.local/state/epaperd; empty when none is set.
std::string default_state_dir();

std::string usage_text();

}  // namespace epaperd
