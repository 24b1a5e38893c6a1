// The checks of the API's enumerators: a value cast from a number that
// names none is refused with Error(BadArgument) before it is used.
#pragma once

#include <string>

#include "epaper/error.hpp"
#include "epaper/picture.hpp"

namespace epaper::detail {

template <typename Enum>
bool within(Enum value, Enum last) {
    return static_cast<int>(value) >= 0 && static_cast<int>(value) <= static_cast<int>(last);
}

inline void check_ink(Ink ink) {
    if (!within(ink, Ink::Red))
        throw Error(ErrorKind::BadArgument, "ink " + std::to_string(static_cast<int>(ink)) + " does not exist");
}

inline void check_orientation(Orientation orientation) {
    if (!within(orientation, Orientation::Portrait))
        throw Error(ErrorKind::BadArgument,
                    "orientation " + std::to_string(static_cast<int>(orientation)) + " does not exist");
}

}  // namespace epaper::detail
