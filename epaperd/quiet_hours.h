// --quiet HH:MM-HH:MM: the hours of the day, local time, in which no job
// starts. The span may cross midnight (22:00-07:00); it holds from its start
// minute up to, not including, its end minute.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace epaperd {

struct QuietHours {
    int start = 0;  // minutes after midnight, 0 to 1439
    int end = 0;    // minutes after midnight, never start

    bool contains(int minute_of_day) const noexcept;
    // Minutes from `minute_of_day` to the end of the quiet hours it lies in (0 outside them).
    int minutes_left(int minute_of_day) const noexcept;
    std::string text() const;
};

// Parses "HH:MM-HH:MM" (two digits each, 00:00 to 23:59, start and end
// different). On a mistake returns nothing and says why in `error`.
std::optional<QuietHours> parse_quiet_hours(std::string_view text, std::string& error);

}  // namespace epaperd
