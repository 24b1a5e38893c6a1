// Text from outside (a setting's value, a path) as the board's messages show
// it: the host programs' one escaping (terminal_text.h), control characters
// as \n, \r, \t or \xNN, so that the message stays one line and no control
// sequence reaches the terminal.
#pragma once

#include "terminal_text.h"

namespace vboard {

using epd_host::shown;

}  // namespace vboard
