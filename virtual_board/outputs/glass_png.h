// PNG files of the glass: 250 x 122, 8-bit RGB in the panel's three inks.
#pragma once

#include <string>

#include "model/panel_types.h"

namespace vboard {

// False on failure, with the reason in `error` when given. Only a regular
// file (replaced whole) or /dev/null is written; anything else is refused.
bool write_glass_png(const std::string& path, const Glass& glass, std::string* error = nullptr);
// Reads a glass picture back: false, with `glass` untouched, unless the file
// is a 250 x 122 PNG whose every pixel is one of the three inks.
bool read_glass_png(const std::string& path, Glass& glass);

}  // namespace vboard
