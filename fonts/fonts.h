// The five fixed-width bitmap fonts, glyphs for the codes 32 to 126.
//
// A glyph is `height` rows of (width + 7) / 8 bytes, most significant bit
// leftmost, set bit ink; glyph n - 32 of a table is the character code n.
#pragma once

#include <cstdint>

struct BitmapFont {
    const std::uint8_t* table;
    std::uint16_t width;
    std::uint16_t height;
};

extern const std::uint8_t Font8_Table[760];
extern const std::uint8_t Font12_Table[1140];
extern const std::uint8_t Font16_Table[3040];
extern const std::uint8_t Font20_Table[3800];
extern const std::uint8_t Font24_Table[6840];

extern BitmapFont Font8;   //  5 x  8
extern BitmapFont Font12;  //  7 x 12
extern BitmapFont Font16;  // 11 x 16
extern BitmapFont Font20;  // 14 x 20
extern BitmapFont Font24;  // 17 x 24
