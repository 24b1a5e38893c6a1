// The Value Change Dump reader (see vcd_reader.h): words split at white space
// as they come, a section's words kept until its $end, value changes handed
// on one by one.
#include "vcd_reader.h"

#include <algorithm>
#include <limits>

namespace epd_replay {

namespace {

constexpr std::size_t kMaxSectionWords = 16;  // $var has 4 or 5; $timescale 1 or 2
constexpr std::size_t kMaxComments = 4096;

bool is_space(char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

bool is_level(char c) { return c == '0' || c == '1' || c == 'x' || c == 'X' || c == 'z' || c == 'Z'; }

Level level_of(char c) { return c == '0' ? Level::Low : c == '1' ? Level::High : Level::Unknown; }

// A word quoted in an error: printable ASCII, at most 40 characters.
std::string quoted(std::string_view word) {
    std::string text = "'";
    for (char c : word.substr(0, 40)) text += (c >= 0x20 && c < 0x7F) ? c : '?';
    if (word.size() > 40) text += "...";
    return text + "'";
}

// "1 ns", "10ps", "100 us": the unit in ps; 0 if it is none of those.
std::int64_t parse_timescale(std::string_view text) {
    std::size_t digits = 0;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') ++digits;
    const std::string_view number = text.substr(0, digits);
    std::string_view unit = text.substr(digits);
    while (!unit.empty() && unit.front() == ' ') unit.remove_prefix(1);
    std::int64_t factor = 0;
    if (number == "1") factor = 1;
    if (number == "10") factor = 10;
    if (number == "100") factor = 100;
    static constexpr struct {
        const char* name;
        std::int64_t ps;
    } kUnits[] = {{"s", 1'000'000'000'000}, {"ms", 1'000'000'000}, {"us", 1'000'000}, {"ns", 1'000}, {"ps", 1}};
    for (const auto& u : kUnits)
        if (unit == u.name) return factor * u.ps;
    return 0;
}

}  // namespace

void VcdReader::fail(std::string reason) {
    if (failed()) return;
    error_ = std::move(reason);
    error_line_ = word_line_;
}

bool VcdReader::long_words_allowed() const {
    return state_ == State::Header ? section_ == Section::Skip || section_ == Section::Comment : skipping_;
}

std::string VcdReader::too_long() const {
    return "a word of more than " + std::to_string(limits_.max_word) + " characters";
}

bool VcdReader::feed(std::string_view bytes) {
    if (failed()) return false;
    if (!bytes.empty()) {
        any_byte_ = true;
        last_byte_ = bytes.back();
    }
    std::size_t i = 0;
    const std::size_t n = bytes.size();
    while (i < n && !failed()) {
        const char c = bytes[i];
        if (c == '\0') {
            // Binary bytes (/dev/zero, an image) are refused at once: no
            // word or line ends in them.
            word_line_ = line_;
            fail("a NUL byte: a Value Change Dump is text");
            break;
        }
        if (is_space(c)) {
            if (word_length_ > 0) {
                word(word_);
                word_.clear();
                word_length_ = 0;
                word_too_long_ = false;
            }
            if (c == '\n') {
                ++line_;
                if (meta_line_) {
                    meta_line_ = false;
                    header_.comments += '\n';
                }
            }
            ++i;
            continue;
        }
        // A word: as far as this piece goes.
        if (word_length_ == 0) word_line_ = line_;
        std::size_t end = i;
        while (end < n && !is_space(bytes[end]) && bytes[end] != '\0') ++end;
        const std::string_view part = bytes.substr(i, end - i);
        if (word_length_ == 0 && end < n && bytes[end] != '\0') {
            // Whole within the piece: no copy.
            if (part.size() > limits_.max_word) {
                word_too_long_ = true;
                word_length_ = part.size();
                word_.assign(part.substr(0, limits_.max_word));
            } else {
                word(part);
            }
            if (word_too_long_) {
                word(word_);
                word_.clear();
                word_length_ = 0;
                word_too_long_ = false;
            }
        } else {
            word_length_ += part.size();
            if (word_.size() < limits_.max_word)
                word_.append(part.substr(0, std::min(part.size(), limits_.max_word - word_.size())));
            if (word_length_ > limits_.max_word) word_too_long_ = true;
            // A word too long is refused as it passes the limit, not when
            // it ends (an endless stream would never end it); only skipped
            // sections and comments may hold one, cut to the limit.
            if (word_too_long_ && !long_words_allowed()) fail(too_long());
        }
        i = end;
    }
    return !failed();
}

bool VcdReader::finish() {
    if (failed()) return false;
    const std::int64_t last_line = last_byte_ == '\n' && any_byte_ ? line_ - 1 : line_;
    word_line_ = std::max<std::int64_t>(last_line, 1);
    if (!any_byte_) {
        fail("the file is empty, not a Value Change Dump");
        return false;
    }
    const bool cut = last_byte_ != '\n';
    if (!cut && word_length_ > 0) word(word_);  // cannot happen: a line end ends every word
    if (failed()) return false;
    if (state_ == State::Header) {
        if (section_ != Section::None)
            fail("the file ends inside " + section_name_);
        else
            fail("the file ends before $enddefinitions");
        return false;
    }
    if (cut) {
        fail("the last line is cut short (no line end)");
        return false;
    }
    if (pending_vector_ != 0) fail("the file ends inside a value change");
    if (skipping_) fail("the file ends inside " + section_name_);
    if (in_dump_block_) fail("the file ends inside " + section_name_);
    return !failed();
}

void VcdReader::word(std::string_view w) {
    if (state_ == State::Header)
        header_word(w);
    else
        body_word(w);
}

void VcdReader::header_word(std::string_view w) {
    const bool keyword = w.front() == '$';
    if (word_too_long_ && !long_words_allowed()) {
        fail(too_long());
        return;
    }
    if (meta_line_) {  // sigrok-cli's line before the declarations, kept with the comments
        if (header_.comments.size() + w.size() + 1 <= kMaxComments) (header_.comments += ' ') += w;
        return;
    }
    if (section_ == Section::None) {
        if (w == "META" && line_ == 1 && section_name_.empty()) {
            meta_line_ = true;
            header_.comments += "META";
            return;
        }
        if (!keyword) {
            fail(header_.vars.empty() && header_.timescale.empty() && section_name_.empty()
                     ? "not a Value Change Dump: it does not begin with a $ keyword"
                     : "unexpected " + quoted(w) + " among the declarations");
            return;
        }
        section_name_ = std::string(w);
        words_.clear();
        if (w == "$comment")
            section_ = Section::Comment;
        else if (w == "$timescale")
            section_ = Section::Timescale;
        else if (w == "$scope")
            section_ = Section::Scope;
        else if (w == "$upscope")
            section_ = Section::Upscope;
        else if (w == "$var")
            section_ = Section::Var;
        else if (w == "$enddefinitions")
            section_ = Section::Definitions;
        else if (w == "$end")
            fail("$end with no section open");
        else if (w == "$dumpvars" || w == "$dumpall" || w == "$dumpon" || w == "$dumpoff")
            fail(std::string(w) + " before $enddefinitions");
        else
            section_ = Section::Skip;  // $date, $version, and writers' own sections
        return;
    }
    if (w == "$end") {
        section_end();
        return;
    }
    switch (section_) {
        case Section::Skip: return;
        case Section::Comment:
            if (header_.comments.size() + w.size() + 1 <= kMaxComments) {
                if (!header_.comments.empty() && header_.comments.back() != '\n') header_.comments += ' ';
                header_.comments += w;
            }
            return;
        default: break;
    }
    // Identifiers may begin with '$' (and '#'): only $var's may.
    if (keyword && section_ != Section::Var) {
        fail("unexpected " + quoted(w) + " inside " + section_name_ + " (its $end missing?)");
        return;
    }
    if (words_.size() >= kMaxSectionWords) {
        fail("more than " + std::to_string(kMaxSectionWords) + " words in " + section_name_);
        return;
    }
    words_.emplace_back(w);
}

void VcdReader::section_end() {
    const Section section = section_;
    section_ = Section::None;
    switch (section) {
        case Section::None:
        case Section::Skip: break;
        case Section::Comment:
            if (header_.comments.size() < kMaxComments) header_.comments += '\n';
            break;
        case Section::Timescale: {
            std::string text;
            for (const std::string& w : words_) text += (text.empty() ? "" : " ") + w;
            const std::int64_t ps = parse_timescale(text);
            if (ps == 0) {
                fail("timescale " + quoted(text) + " is not 1, 10 or 100 of s, ms, us, ns or ps");
                return;
            }
            header_.timescale_ps = ps;
            header_.timescale = text;
            break;
        }
        case Section::Scope:
            if (++depth_ > limits_.max_depth) fail("scopes nested deeper than " + std::to_string(limits_.max_depth));
            break;
        case Section::Upscope:
            if (depth_ > 0) --depth_;
            break;
        case Section::Var: {
            if (words_.size() < 4) {
                fail("$var needs a type, a width, an identifier and a name");
                return;
            }
            int width = 0;
            for (char c : words_[1]) {
                if (c < '0' || c > '9' || width > 1'000'000) {
                    width = -1;
                    break;
                }
                width = width * 10 + (c - '0');
            }
            if (width <= 0) {
                fail("$var width " + quoted(words_[1]) + " is not a number from 1");
                return;
            }
            if (header_.vars.size() >= limits_.max_vars) {
                fail("more than " + std::to_string(limits_.max_vars) + " variables");
                return;
            }
            header_.vars.push_back({words_[2], words_[3], width});
            declared_.insert(words_[2]);
            break;
        }
        case Section::Definitions: {
            if (header_.timescale_ps == 0) header_.timescale_ps = 1000;  // none given: 1 ns, as viewers take it
            std::vector<int> channels(header_.vars.size(), -1);
            std::string error;
            handler_.definitions(header_, channels, error);
            if (!error.empty()) {
                fail(error);
                return;
            }
            for (std::size_t i = 0; i < channels.size(); ++i)
                if (channels[i] >= 0) followed_.push_back({header_.vars[i].id, channels[i]});
            state_ = State::Body;
            break;
        }
    }
}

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
        if (units > (std::numeric_limits<std::uint64_t>::max() - 9) / 10)
            units = std::numeric_limits<std::uint64_t>::max();
        else
            units = units * 10 + static_cast<std::uint64_t>(c - '0');
    }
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
        time_ps_ = time_units_ = 0;
        handler_.time(0);
    }
    bool found = false;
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
    if (skipping_) {
        if (w == "$end") skipping_ = false;
        return;
    }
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
        pending_vector_ = 'x';
        pending_real_ = true;
    } else if (c == '$') {
        if (w == "$dumpvars" || w == "$dumpall" || w == "$dumpon" || w == "$dumpoff") {
            if (in_dump_block_) {
                fail(std::string(w) + " inside " + section_name_);
                return;
            }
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
