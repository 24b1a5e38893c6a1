// The declarations of a Value Change Dump: its sections up to
// $enddefinitions, each section's words kept until its $end, the timescale
// and the variables handed to the handler.
#include <string>

#include "vcd_reader.h"

namespace epd_replay {

namespace {

constexpr std::size_t kMaxSectionWords = 16;  // $var has 4 or 5; $timescale 1 or 2
// Once the comment text is full, further words are dropped silently rather than failing the read;
// a later word short enough may still fit.
constexpr std::size_t kMaxComments = 4096;

// "1 ns", "10ps", "100 us": the unit in ps; 0 if it is none of those.
std::int64_t parse_timescale(std::string_view text) {
    std::size_t digits = 0;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') ++digits;
    const std::string_view number = text.substr(0, digits);
    std::string_view unit = text.substr(digits);
    while (!unit.empty() && unit.front() == ' ') unit.remove_prefix(1);
    // Stays 0 for a number other than 1, 10 or 100, so the product is 0 whatever the unit: "20 ns"
    // gives 0 * 1000 = 0, which section_end() refuses. "1.5 ns" fails on the unit instead, as ".5
    // ns" matches no name.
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

void VcdReader::header_word(std::string_view w) {
    const bool keyword = w.front() == '$';
    // An overlong word that lies whole within one piece arrives here cut to max_word with
    // word_too_long_ set, and is refused here; one split over pieces is refused in feed() itself.
    // The META line belongs to no section, so it gets no exemption.
    if (word_too_long_ && !long_words_allowed()) {
        fail(too_long());
        return;
    }
    if (meta_line_) {  // sigrok-cli's line before the declarations, kept with the comments
        if (header_.comments.size() + w.size() + 1 <= kMaxComments) (header_.comments += ' ') += w;
        return;
    }
    if (section_ == Section::None) {
        // section_name_ keeps its keyword after a section closes, so an empty one means that no
        // section has been opened yet.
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
        // section_end() leaves the words in place, so they are cleared as the next section opens.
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
    // Tested ahead of the switch so that skipped and comment sections close too, and ahead of the
    // '$' test below, which would refuse it. A $var identifier spelled "$end" would therefore
    // close the section.
    if (w == "$end") {
        section_end();
        return;
    }
    switch (section_) {
        case Section::Skip: return;
        case Section::Comment:
            // The 1 counts the separating space, so the text cannot grow past kMaxComments.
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
            // Joined with single spaces, so "1" and "ns" on separate lines still parse as "1 ns".
            // An empty section gives an empty text, which yields 0 and is refused.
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
            // Counted before the comparison: with a max_depth of 256 the 257th open scope fails.
            // Scope names are not kept.
            if (++depth_ > limits_.max_depth) fail("scopes nested deeper than " + std::to_string(limits_.max_depth));
            break;
        case Section::Upscope:
            // A surplus $upscope is ignored, so the depth cannot go below 0.
            if (depth_ > 0) --depth_;
            break;
        case Section::Var: {
            // Words after the name, such as a separate bit range, are accepted and left unused.
            if (words_.size() < 4) {
                fail("$var needs a type, a width, an identifier and a name");
                return;
            }
            int width = 0;
            for (char c : words_[1]) {
                // The size is tested before the multiplication, so width reaches at most 1'000'000
                // * 10 + 9 = 10'000'009 and cannot overflow an int; one more digit makes it -1.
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
            // Variables may share an identifier: each keeps its own entry here, and so its own
            // channel, while declared_ holds the identifier once.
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
            // channels runs parallel to header_.vars, so the index ties a channel to its
            // identifier. Entries left at -1 are not followed; their changes are later checked
            // against declared_ and dropped.
            for (std::size_t i = 0; i < channels.size(); ++i)
                if (channels[i] >= 0) followed_.push_back({header_.vars[i].id, channels[i]});
            // Set last, so a refusal by the handler leaves the reader in the header state. From
            // here word() sends each word to body_word().
            state_ = State::Body;
            break;
        }
    }
}

}  // namespace epd_replay
