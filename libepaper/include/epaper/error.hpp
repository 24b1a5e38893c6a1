// epaper::Error: what every failure of the library throws.
#pragma once

#include <stdexcept>
#include <string>

#include "epaper/export.hpp"

namespace epaper {

enum class ErrorKind {
    LinkSetup,    // the GPIO chip, a line or the SPI device could not be opened, or a transfer failed
    BusyTimeout,  // the panel held its busy line high for longer than the busy limit
    BadPicture,   // a picture file that is missing, unreadable, not a picture or too large
    BadArgument,  // a value out of range (a window off the picture, red in a partial refresh, ...)
    PanelClosed,  // a call on a panel that was closed or moved from
    Stopped,      // the call was asked to stop (request_stop) and sent nothing more
};

// The library reports every failure by throwing an Error; it prints nothing
// and never ends the process.
class EPAPER_API Error : public std::runtime_error {
public:
    Error(ErrorKind kind, const std::string& message) : std::runtime_error(message), kind_(kind) {}
    ErrorKind kind() const noexcept { return kind_; }

private:
    ErrorKind kind_;
};

// "link set-up", "busy timeout", "bad picture", "bad argument", "panel closed", "stopped".
EPAPER_API const char* kind_name(ErrorKind kind) noexcept;

}  // namespace epaper
