// The five fixed-width bitmap fonts, glyphs for the codes kFirstCode to
// kLastCode, and the one reader of their bits.
//
// A glyph is `height` rows of (width + 7) / 8 bytes, most significant bit
// leftmost, set bit ink; glyph n - kFirstCode of a table is the character
// code n.
#pragma once

#include <cstddef>
#include <cstdint>

struct BitmapFont {
    const std::uint8_t* table;
    std::uint16_t width;
    std::uint16_t height;
};

// The codes with a glyph, in table order: printable ASCII, space to tilde.
inline constexpr int kFirstCode = 32;
inline constexpr int kLastCode = 126;
inline constexpr int kGlyphCount = kLastCode - kFirstCode + 1;

extern const std::uint8_t Font8_Table[kGlyphCount * 8];
extern const std::uint8_t Font12_Table[kGlyphCount * 12];
extern const std::uint8_t Font16_Table[kGlyphCount * 32];
extern const std::uint8_t Font20_Table[kGlyphCount * 40];
extern const std::uint8_t Font24_Table[kGlyphCount * 72];

extern BitmapFont Font8;   //  5 x  8
extern BitmapFont Font12;  //  7 x 12
extern BitmapFont Font16;  // 11 x 16
extern BitmapFont Font20;  // 14 x 20
extern BitmapFont Font24;  // 17 x 24

constexpr bool has_glyph(std::uint8_t code) { return code >= kFirstCode && code <= kLastCode; }

constexpr std::size_t glyph_row_bytes(const BitmapFont& font) { return (std::size_t{font.width} + 7) / 8; }

// Byte offset of the glyph of `code` in the font's table; codes without a
// glyph have the space's.
constexpr std::size_t glyph_offset(const BitmapFont& font, std::uint8_t code) {
    const std::size_t index = has_glyph(code) ? std::size_t{code} - kFirstCode : 0;
    return index * font.height * glyph_row_bytes(font);
}

// Whether the pixel at `column`, `row` of the glyph of `code` is ink; codes
// without a glyph read as the space.
constexpr bool glyph_bit(const BitmapFont& font, std::uint8_t code, int row, int column) {
    const std::uint8_t byte =
        font.table[glyph_offset(font, code) + static_cast<std::size_t>(row) * glyph_row_bytes(font) +
                   static_cast<std::size_t>(column) / 8];
    return (byte & (0x80u >> (column % 8))) != 0;
}
