// The value changes of a Value Change Dump, after $enddefinitions: the
// timestamps, each change of a followed variable handed on one by one, and
// the sections a dump's body may hold.
#include <algorithm>
#include <limits>
#include <string>

#include "vcd_reader.h"

namespace epd_replay {

namespace {

bool is_level(char c) { return c == '0' || c == '1' || c == 'x' || c == 'X' || c == 'z' || c == 'Z'; }

Level level_of(char c) { return c == '0' ? Level::Low : c == '1' ? Level::High : Level::Unknown; }

}  // namespace

void VcdReader::set_time(std::string_view digits) {
    if (digits.empty()) {
        fail("a timestamp '#' without a number");
        return;
    }
    std::uint64_t units = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') {
            fail("timestamp " + quoted(digits) + " is not a whole number");
            return;
        }
        // Saturates instead of wrapping: the bound leaves room for ten times the value plus a
        // digit of 9. Once at the maximum the value stays there for the remaining digits, and the
        // limit below refuses it.
        if (units > (std::numeric_limits<std::uint64_t>::max() - 9) / 10)
            units = std::numeric_limits<std::uint64_t>::max();
        else
            units = units * 10 + static_cast<std::uint64_t>(c - '0');
    }
    // The largest count whose product with the timescale fits an int64_t; at 1000 ps a unit that
    // is 9'223'372'036'854'775. The divisor is not 0, as section_end() sets a default before the
    // body begins.
    const auto limit = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max() / header_.timescale_ps);
    if (units > limit) {
        fail("timestamp #" + std::string(digits.substr(0, 40)) +
             " lies beyond what this reader takes (about 106 days)");
        return;
    }
    const std::int64_t ps = static_cast<std::int64_t>(units) * header_.timescale_ps;
    if (ps < time_ps_) {
        fail("time goes backwards: #" + std::string(digits) + " after #" + std::to_string(time_units_));
        return;
    }
    time_units_ = static_cast<std::int64_t>(units);
    // A repeated timestamp is accepted but not handed on, so the handler sees strictly rising
    // times. time_ps_ starts at -1, which lets a first #0 through.
    if (ps == time_ps_) return;
    time_ps_ = ps;
    handler_.time(ps);
}

void VcdReader::value(char level, std::string_view id) {
    if (id.empty()) {
        fail("a value change without an identifier");
        return;
    }
    if (time_ps_ < 0) {  // changes before the first timestamp stand at time 0
        // A "#0" that follows then equals the current time and causes no second call.
        time_ps_ = time_units_ = 0;
        handler_.time(0);
    }
    bool found = false;
    // The search goes on after a match, because several followed variables may share one
    // identifier and each channel needs the change.
    for (const Followed& f : followed_) {
        if (f.id.size() == id.size() && f.id == id) {
            handler_.change(f.channel, level_of(level));
            found = true;
        }
    }
    if (!found && !declared_.contains(std::string(id)))
        fail("a value change of " + quoted(id) + ", which no $var declares");
}

void VcdReader::body_word(std::string_view w) {
    if (word_too_long_ && !long_words_allowed()) {
        fail(too_long());
        return;
    }
    // Comes before the other tests, so that comment text such as "#5" or "b1" is not taken for a
    // timestamp or a value.
    if (skipping_) {
        if (w == "$end") skipping_ = false;
        return;
    }
    // Comes before the first character is examined, since an identifier may itself begin with '#',
    // '$' or a digit: after "b10", the word "#" names a variable and is no timestamp.
    if (pending_vector_ != 0) {
        const char level = pending_vector_;
        pending_vector_ = 0;
        if (pending_real_) {
            pending_real_ = false;
            if (!declared_.contains(std::string(w)))
                fail("a value change of " + quoted(w) + ", which no $var declares");
            return;
        }
        value(level, w);
        return;
    }
    const char c = w.front();
    if (c == '#') {
        set_time(w.substr(1));
    } else if (is_level(c)) {
        // The identifier follows the level without a space: "1!" sets "!" to High. A lone "1"
        // leaves it empty, which value() refuses.
        value(c, w.substr(1));
    } else if (c == 'b' || c == 'B') {
        const std::string_view bits = w.substr(1);
        if (bits.empty() || !std::all_of(bits.begin(), bits.end(), is_level)) {
            fail("vector value " + quoted(w) + " is not made of 0, 1, x and z");
            return;
        }
        // A one-bit variable's level is the last bit (leading bits may pad it).
        pending_vector_ = bits.back();
    } else if (c == 'r' || c == 'R' || c == 's' || c == 'S') {
        // The 'x' only marks that an identifier comes next; pending_real_ keeps it from reaching a
        // channel.
        pending_vector_ = 'x';
        pending_real_ = true;
    } else if (c == '$') {
        if (w == "$dumpvars" || w == "$dumpall" || w == "$dumpon" || w == "$dumpoff") {
            if (in_dump_block_) {
                fail(std::string(w) + " inside " + section_name_);
                return;
            }
            // Only a flag: the changes inside the block go through the same tests as those outside
            // it.
            in_dump_block_ = true;
            section_name_ = std::string(w);
        } else if (w == "$end") {
            if (!in_dump_block_) fail("$end with no section open");
            in_dump_block_ = false;
        } else if (w == "$var" || w == "$scope" || w == "$upscope" || w == "$timescale" || w == "$enddefinitions") {
            fail(std::string(w) + " after $enddefinitions");
        } else {
            skipping_ = true;  // $comment and writers' own sections
            section_name_ = std::string(w);
        }
    } else {
        fail("unexpected " + quoted(w) + " among the value changes");
    }
}

}  // namespace epd_replay
