// The demo's pictures, drawn as one-bit bitmaps in picture orientation:
// column 0 at the left, line 0 at the top.
#pragma once

#include <array>
#include <cstddef>
#include <string>

#include "bitmap.h"
#include "text.h"

namespace imagegen {

inline constexpr int kFrameWidth = 250;  // full-frame pictures: 250 columns, 122 lines
inline constexpr int kFrameHeight = 122;
inline constexpr int kWindowWidth = 32;  // window pictures: 32 columns, 64 lines
inline constexpr int kWindowHeight = 64;
inline constexpr int kSmallSize = 32;  // small digit pictures: 32 columns, 32 lines

// The faces the pictures are set in.
struct Faces {
    Face bold;   // titles and the heading word
    Face serif;  // digits and the number on the base map
    Face sans;   // the caption words
    explicit Faces(const std::string& font_dir);
};

struct Pictures {
    std::array<Bitmap, 4> images;        // gImage_0 .. gImage_3
    std::array<Bitmap, 2> basemaps;      // gImage_basemap0, gImage_basemap1
    std::array<Bitmap, 10> digits;       // Num, digits 0 .. 9
    Bitmap colon;                        // gImage_numdot
    Bitmap blank;                        // gImage_white
    std::array<Bitmap, 9> small_digits;  // gImage_num1 .. gImage_num9
};

Pictures draw_pictures(Faces& faces);

// The heading word of the base map as laid out whole, with where it is set.
// Its glyphs at kHeadingRedLetters go to the second base map, all others to
// the first.
struct Heading {
    TextLayout layout;
    int x;
    int baseline;
};
Heading lay_out_heading(Faces& faces);
inline constexpr std::array<std::size_t, 2> kHeadingRedLetters = {0, 4};  // the K and the A

}  // namespace imagegen
