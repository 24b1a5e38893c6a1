// Text set with FreeType: each glyph hinted, rendered on its own and cut to
// one bit at a coverage threshold, then placed along the pen line with the
// face's kerning.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "bitmap.h"

namespace imagegen {

struct TextStyle {
    int x_ppem = 16;      // horizontal pixels per em
    int y_ppem = 16;      // vertical pixels per em
    int tracking = 0;     // extra pixels between neighbouring glyphs
    int threshold = 128;  // coverage (0..255) from which a pixel is ink
    int x_shift = 0;      // offset of the hinted outlines, in 1/64 pixel (y upward)
    int y_shift = 0;
};

// One glyph of a laid-out text: its ink, with the bitmap's top-left corner at
// (x, y) relative to the pen start on the baseline (y negative above it).
struct PlacedGlyph {
    char32_t code;
    Bitmap ink;
    int x;
    int y;
};

struct TextLayout {
    std::vector<PlacedGlyph> glyphs;
    Box box;  // ink bounds relative to the pen start, as above
};

class Face {
  public:
    explicit Face(const std::string& path);
    ~Face();
    Face(const Face&) = delete;
    Face& operator=(const Face&) = delete;

    TextLayout lay_out(std::u32string_view text, const TextStyle& style);

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Inks the whole layout with the pen start at (x, baseline).
void draw(Bitmap& bitmap, const TextLayout& layout, int x, int baseline);
// Inks only glyph number index of the layout, placed as draw() would.
void draw_glyph(Bitmap& bitmap, const TextLayout& layout, std::size_t index, int x, int baseline);

}  // namespace imagegen
