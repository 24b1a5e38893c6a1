// epaper_replay's command line.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "capture_decoder.h"

namespace epd_replay {

extern const char* const kUsage;

struct Options {
    std::string capture;
    std::string out = "epd-replay-out";
    std::array<std::string, kChannelCount> names{};  // --map: the var of each channel, empty by its names
    bool help = false;
    bool version = false;
};

// False, with the reason in `error` (its arguments' control characters
// escaped), for arguments that are not the program's.
bool parse_options(const std::vector<std::string>& args, Options& options, std::string& error);

}  // namespace epd_replay
