// The Value Change Dump reader (see vcd_reader.h): words split at white space
// as they come and handed to the declarations (vcd_declarations.cpp) until
// $enddefinitions, then to the value changes (vcd_value_changes.cpp); the
// end of the file checked here.
#include "vcd_reader.h"

#include <algorithm>

namespace epd_replay {

namespace {

bool is_space(char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

}  // namespace

// A word quoted in an error: printable ASCII, at most 40 characters.
std::string VcdReader::quoted(std::string_view word) {
    std::string text = "'";
    for (char c : word.substr(0, 40)) text += (c >= 0x20 && c < 0x7F) ? c : '?';
    if (word.size() > 40) text += "...";
    return text + "'";
}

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

}  // namespace epd_replay
