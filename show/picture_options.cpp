/*
 * Turns an option's name and text value into one changed field of ShowSettings. set_picture_option
 * picks a parser by name: rotation and contrast are parsed here, the other values by the name
 * tables in picture_to_inks.cpp. is_picture_option checks the name alone, against a list of its
 * own.
 */
#include "picture_options.h"

#include <array>

namespace epd_show {

namespace {

// Must match the names set_picture_option branches on: a name added only here would pass
// is_picture_option and still be refused there as unknown.
constexpr std::array<std::string_view, 6> kNames{"rotate", "fit", "dither", "levels", "contrast", "inks"};

// Compares whole text, so "090", "+90" and "360" are refused.
bool parse_rotation(std::string_view text, int& rotation) {
    for (const int degrees : {0, 90, 180, 270}) {
        if (text == std::to_string(degrees)) {
            rotation = degrees;
            return true;
        }
    }
    return false;
}

// One sign is stripped, so "+-5" fails at its second sign. The three-digit cap keeps value within
// 999 before the range check: "-050" gives -50, "0050" is refused.
bool parse_contrast(std::string_view text, int& contrast) {
    const bool negative = text.starts_with("-");
    const std::string_view digits = negative || text.starts_with("+") ? text.substr(1) : text;
    if (digits.empty() || digits.size() > 3) return false;
    int value = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') return false;
        value = 10 * value + (c - '0');
    }
    if (value > 100) return false;
    contrast = negative ? -value : value;
    return true;
}

}  // namespace

bool is_picture_option(std::string_view name) {
    for (const std::string_view known : kNames)
        if (name == known) return true;
    return false;
}

bool set_picture_option(std::string_view name, std::string_view value, ShowSettings& settings, std::string& error) {
    // The parsers write into this copy, which carries the other settings over unchanged.
    ShowSettings set = settings;
    bool parsed = false;
    std::string_view expected;
    if (name == "rotate") {
        parsed = parse_rotation(value, set.rotation);
        expected = "0, 90, 180 or 270";
    } else if (name == "fit") {
        parsed = parse_fit(value, set.fit);
        expected = "contain, cover or stretch";
    } else if (name == "dither") {
        parsed = parse_dither(value, set.dither);
        expected = "auto, diffusion, atkinson, ordered or none";
    } else if (name == "levels") {
        parsed = parse_levels(value, set.levels);
        expected = "auto or none";
    } else if (name == "contrast") {
        parsed = parse_contrast(value, set.contrast);
        expected = "a whole number from -100 to 100";
    } else if (name == "inks") {
        parsed = parse_inks(value, set.inks);
        expected = "bwr or bw";
    } else {
        error = "unknown option '--" + std::string(name) + "'";
        return false;
    }
    if (!parsed) {
        error = "--" + std::string(name) + " takes " + std::string(expected) + ", not '" + std::string(value) + "'";
        return false;
    }
    settings = set;
    return true;
}

}  // namespace epd_show
