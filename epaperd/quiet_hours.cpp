/*
 * Parses the quiet span and answers, in minutes after midnight, whether a time lies in it and for
 * how long.
 */
#include "quiet_hours.h"

#include <cstdio>

namespace epaperd {

namespace {

constexpr int kDay = 24 * 60;

// "HH:MM" to minutes, -1 when it is not one.
int minute_of(std::string_view text) {
    if (text.size() != 5 || text[2] != ':') return -1;
    for (std::size_t i : {0U, 1U, 3U, 4U})
        if (text[i] < '0' || text[i] > '9') return -1;
    const int hours = (text[0] - '0') * 10 + (text[1] - '0');
    const int minutes = (text[3] - '0') * 10 + (text[4] - '0');
    if (hours > 23 || minutes > 59) return -1;
    return hours * 60 + minutes;
}

}  // namespace

bool QuietHours::contains(int minute_of_day) const noexcept {
    if (start < end) return minute_of_day >= start && minute_of_day < end;
    // Across midnight either side counts: for 22:00-07:00 (1320, 420) both 23:30 (1410) and 06:00
    // (360) are inside.
    return minute_of_day >= start || minute_of_day < end;
}

int QuietHours::minutes_left(int minute_of_day) const noexcept {
    if (!contains(minute_of_day)) return 0;
    // Adding a day keeps the difference positive across midnight: at 23:00 it is (420 - 1380 +
    // 1440) % 1440 = 480.
    return (end - minute_of_day + kDay) % kDay;
}

std::string QuietHours::text() const {
    char out[48];
    std::snprintf(out, sizeof out, "%02d:%02d-%02d:%02d", start / 60, start % 60, end / 60, end % 60);
    return out;
}

std::optional<QuietHours> parse_quiet_hours(std::string_view text, std::string& error) {
    const int start = text.size() == 11 && text[5] == '-' ? minute_of(text.substr(0, 5)) : -1;
    // A valid start proves 11 characters, so substr(6) cannot throw.
    const int end = start >= 0 ? minute_of(text.substr(6)) : -1;
    if (start < 0 || end < 0) {
        error = "--quiet takes HH:MM-HH:MM (00:00 to 23:59), not '" + std::string(text) + "'";
        return std::nullopt;
    }
    // Equal ends would make contains() true all day.
    if (start == end) {
        error = "--quiet '" + std::string(text) + "' starts and ends at the same minute";
        return std::nullopt;
    }
    return QuietHours{start, end};
}

}  // namespace epaperd
