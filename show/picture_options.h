// The picture's options by epaper_show's names: one parser for its command
// line, libepaper's set_load_option and every program that takes them as text.
#pragma once

#include <string>
#include <string_view>

#include "picture_to_inks.h"

namespace epd_show {

// Sets the setting `name` (rotate, fit, dither, levels, contrast or inks:
// epaper_show's option without its dashes) from `value` as epaper_show takes
// it. On a mistake returns false, leaves `settings` alone and says what is
// wrong in one line, in epaper_show's words ("--fit takes contain, cover or
// stretch, not 'x'"; "unknown option '--x'").
bool set_picture_option(std::string_view name, std::string_view value, ShowSettings& settings, std::string& error);

// Whether `name` is one of those options.
bool is_picture_option(std::string_view name);

}  // namespace epd_show
