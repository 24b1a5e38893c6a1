// epaper::Canvas: the drawing library's shapes and fonts on a Picture.
#pragma once

#include <string_view>

#include "epaper/picture.hpp"

namespace epaper {

// The five bitmap fonts: width x height of each glyph, printable ASCII.
enum class Font {
    Size8,   //  5 x  8
    Size12,  //  7 x 12
    Size16,  // 11 x 16
    Size20,  // 14 x 20
    Size24,  // 17 x 24
};

struct GlyphSize {
    int width, height;
};
// Throws Error(BadArgument) for a value that names no font, as every call
// below does for such a font or ink.
EPAPER_API GlyphSize glyph_size(Font font);

// Draws on a picture in its own coordinates (x right, y down from the top
// left, whatever its orientation), by the drawing library's rules: its dots,
// lines, rectangles, circles, fonts and line breaks give the same pixels.
// Any int is a coordinate: whatever falls off the picture is clipped, pixel
// by pixel, and a shape costs no more than the part near the picture. Every
// call throws Error(BadArgument) for an ink or font that names none. A
// call touches only its picture (canvases of different pictures may draw
// from different threads) and never the panel; each costs microseconds.
class EPAPER_API Canvas {
public:
    explicit Canvas(Picture& picture) noexcept : picture_(&picture) {}

    // A square dot of side 2 * size - 1 centred on (x, y).
    void point(int x, int y, Ink ink = Ink::Black, int size = 1);
    // A line of dots of `width` (1 to 8); `dotted` draws every third dot.
    void line(int x0, int y0, int x1, int y1, Ink ink = Ink::Black, int width = 1, bool dotted = false);
    // The outline through both corners, or filled: rows y0 to y1 - 1 (the
    // drawing library leaves the bottom row of a filled rectangle open).
    void rectangle(int x0, int y0, int x1, int y1, Ink ink = Ink::Black, bool filled = false, int width = 1);
    // Throws Error(BadArgument) when the centre is off the picture.
    void circle(int cx, int cy, int radius, Ink ink = Ink::Black, bool filled = false, int width = 1);
    // Text with its top left corner at (x, y); the background stays as it is.
    // A line that would leave the picture continues on the next line at x;
    // characters outside printable ASCII are drawn as spaces.
    void text(int x, int y, std::string_view text, Font font, Ink ink = Ink::Black);
    // The width in pixels of `text` on one line; Error(BadArgument) when it
    // is more than an int holds.
    static int text_width(std::string_view text, Font font);

private:
    Picture* picture_;
};

}  // namespace epaper
