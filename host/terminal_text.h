// Text from outside (a setting's value, a path, an argument) as the
// programs' messages show it: control characters escaped as \n, \r, \t or
// \xNN, so that a message stays one line and no control sequence reaches the
// terminal.
#pragma once

#include <string>
#include <string_view>

namespace epd_host {

std::string shown(std::string_view text);

}  // namespace epd_host
