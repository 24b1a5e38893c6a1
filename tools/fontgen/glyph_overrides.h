// Hand-drawn glyphs that replace the rendered ones where rendering at a tiny
// cell cannot keep a letter apart from its neighbours.
#pragma once

#include <string_view>
#include <vector>

struct GlyphPicture {
    std::string_view font;  // record name, "Font8"
    char character;
    std::vector<std::string_view> rows;  // one string per cell row, '#' ink, '.' blank
};

// The picture for `character` in `font`, or nullptr when the rendering stands.
const GlyphPicture* find_override(std::string_view font, char character);
