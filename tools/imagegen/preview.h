// PNG previews of the pictures and of the glass they compose.
#pragma once

#include <string>

#include "pictures.h"

namespace imagegen {

// Writes every picture, scaled up by scale, and the composed glass after each
// image pair and during the counter into dir. Returns false when a file
// cannot be written.
bool write_previews(const Pictures& pictures, const std::string& dir, int scale);

}  // namespace imagegen
