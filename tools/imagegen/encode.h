// Packing pictures into the stored byte layout of the image arrays and
// writing them as C++ source.
//
// Picture column p is stored row p; picture line q is bit q of that row,
// most significant bit of the row's first byte first; a set bit is white.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pictures.h"

namespace imagegen {

// Rows of row_bytes bytes, one per picture column. Bits past the picture's
// last line (the padding of a full frame) are set.
std::vector<std::uint8_t> pack(const Bitmap& picture, int row_bytes);

// The whole image_arrays.cpp; generator_line names the generator and its
// arguments for the file's first line.
std::string image_arrays_source(const Pictures& pictures, const std::string& generator_line);

}  // namespace imagegen
