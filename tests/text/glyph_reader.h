// Reads glyph bits straight from a font's table, for checks that compare
// drawn pixels or glyph shapes with the table itself.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "fonts.h"

inline int glyph_row_bytes(const BitmapFont& font) { return (font.width + 7) / 8; }

// Byte offset of the glyph of `c` (32 to 126) in the font's table.
inline std::size_t glyph_offset(const BitmapFont& font, char c) {
    return std::size_t(static_cast<unsigned char>(c) - 32) * glyph_row_bytes(font) * font.height;
}

inline bool glyph_bit(const BitmapFont& font, char c, int row, int column) {
    const std::uint8_t byte = font.table[glyph_offset(font, c) + row * glyph_row_bytes(font) + column / 8];
    return (byte & (0x80 >> (column % 8))) != 0;
}

struct GlyphInkBox {
    int top, bottom, left, right;  // inclusive; bottom < top when blank
    bool empty() const { return bottom < top; }
};

inline GlyphInkBox glyph_ink(const BitmapFont& font, char c) {
    GlyphInkBox box{font.height, -1, font.width, -1};
    for (int row = 0; row < font.height; ++row)
        for (int column = 0; column < font.width; ++column)
            if (glyph_bit(font, c, row, column)) {
                box.top = std::min(box.top, row);
                box.bottom = std::max(box.bottom, row);
                box.left = std::min(box.left, column);
                box.right = std::max(box.right, column);
            }
    return box;
}
