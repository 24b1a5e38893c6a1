// The command line of epaper_show.
#pragma once

#include <span>
#include <string>

#include "picture_to_inks.h"

namespace epd_show {

enum class Action { Show, Clear, Help, Version };

struct ShowOptions {
    Action action = Action::Show;
    std::string image;  // a file name, or "-" for standard input
    epd_pictures::ShowSettings settings;
    bool dither_given = false;  // --dither other than auto
    bool fast = false;    // the fast refresh instead of the full one
    std::string preview;  // when set, write the glass here ("-": standard output) and leave the panel alone
};

// Parses the arguments after the program's name. --help and --version win
// over everything after them. On a mistake returns false with `error` saying
// what is wrong in one line.
bool parse_options(std::span<const char* const> args, ShowOptions& options, std::string& error);

// The text of --help.
std::string usage_text();

}  // namespace epd_show
