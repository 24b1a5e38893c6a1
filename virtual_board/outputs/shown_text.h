// Text from outside (a setting's value, a path) as the board's messages show
// it: control characters escaped as \n, \r, \t or \xNN, so that the message
// stays one line and no control sequence reaches the terminal.
#pragma once

#include <string>

namespace vboard {

std::string shown(const std::string& text);

}  // namespace vboard
