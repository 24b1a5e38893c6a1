// The settings' names on the command line, both ways, and the words for what
// the road chose (picture_to_inks.h).
#include <array>
#include <string>
#include <string_view>
#include <utility>

#include "picture_to_inks.h"

namespace epd_pictures {

namespace {
// The tables below serve both directions, so a spelling added here is at once accepted on the
// command line and printed back. Keep names and values unique within a table: both searches stop
// at the first match.
constexpr std::array<std::pair<std::string_view, Fit>, 3> kFits = {
    {{"contain", Fit::Contain}, {"cover", Fit::Cover}, {"stretch", Fit::Stretch}}};
constexpr std::array<std::pair<std::string_view, Dither>, 5> kDithers = {{{"auto", Dither::Auto},
                                                                          {"diffusion", Dither::Diffusion},
                                                                          {"atkinson", Dither::Atkinson},
                                                                          {"ordered", Dither::Ordered},
                                                                          {"none", Dither::None}}};
constexpr std::array<std::pair<std::string_view, Levels>, 2> kLevels = {{{"auto", Levels::Auto}, {"none", Levels::None}}};
constexpr std::array<std::pair<std::string_view, Inks>, 2> kInks = {{{"bwr", Inks::Bwr}, {"bw", Inks::Bw}}};

// Matches the whole name, case included: "Cover" is not "cover". On false, `value` is left
// untouched, so whatever the caller had in it stands.
template <typename Value, std::size_t N>
bool parse_name(std::string_view name, const std::array<std::pair<std::string_view, Value>, N>& table, Value& value) {
    for (const auto& [known, v] : table) {
        if (known == name) {
            value = v;
            return true;
        }
    }
    return false;
}

// The view returned points at a string literal, so it stays valid for the whole run. A value with
// no row in its table comes out as "?".
template <typename Value, std::size_t N>
std::string_view name_of(Value value, const std::array<std::pair<std::string_view, Value>, N>& table) {
    for (const auto& [name, v] : table) {
        if (v == value) return name;
    }
    return "?";
}
}  // namespace

bool parse_fit(std::string_view name, Fit& fit) { return parse_name(name, kFits, fit); }
bool parse_dither(std::string_view name, Dither& dither) { return parse_name(name, kDithers, dither); }
std::string_view fit_name(Fit fit) { return name_of(fit, kFits); }
std::string_view dither_name(Dither dither) { return name_of(dither, kDithers); }
bool parse_levels(std::string_view name, Levels& levels) { return parse_name(name, kLevels, levels); }
bool parse_inks(std::string_view name, Inks& inks) { return parse_name(name, kInks, inks); }
std::string_view inks_name(Inks inks) { return name_of(inks, kInks); }

std::string choice_text(const InkChoice& choice, bool dither_given) {
    std::string text;
    if (choice.as_is) {
        text = "inks as they are";
    } else if (dither_given) {
        // The view is made a std::string first because a literal and a string_view do not join
        // with +.
        text = "dither " + std::string(dither_name(choice.dither));
    } else {
        text = choice.kind == PictureKind::Graphics ? "graphics: " : "photo: ";
        // Kept strokes hide the dither's name. Without them, graphics with Dither::None read
        // "graphics: nearest ink", and a photo with Dither::Atkinson reads "photo: atkinson".
        text += choice.strokes ? "strokes kept" : choice.dither == Dither::None ? "nearest ink" : dither_name(choice.dither);
    }
    // Follows whichever wording was chosen above, as in "inks as they are, levels auto".
    if (choice.levels) text += ", levels auto";
    return text;
}

}  // namespace epd_pictures
