// The clock's picture: the time in large seven-segment digits and the date
// in text, on the landscape glass.
#pragma once

#include <ctime>

#include <epaper/epaper.hpp>

namespace clock_face {

epaper::Picture draw(const std::tm& time);

// The part of the picture that changes from minute to minute within an hour:
// the four digits and the colon.
inline constexpr epaper::Window kDigits{8, 8, 234, 80};

}  // namespace clock_face
