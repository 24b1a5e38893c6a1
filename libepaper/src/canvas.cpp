// The canvas: the drawing library's shapes and text by its own rules (its
// dots, its line walk, its circle walk, its fonts and line breaks), laid
// straight on the picture and clipped there pixel by pixel. Every sum is
// taken in 64 bits, so coordinates anywhere in int neither overflow nor wrap
// (the drawing library's 16-bit coordinates wrap, which would draw a shape
// that crosses the left or top edge on the far side), and each walk starts
// where its dots can reach the picture, so no shape costs more than the
// picture's size, however far its ends lie.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <string>

#include "enum_checks.h"
#include "epaper/canvas.hpp"
#include "epaper/error.hpp"
#include "fonts.h"

namespace epaper {

namespace {

using Coord = std::int64_t;

const BitmapFont& font_of(Font font) {
    switch (font) {
        case Font::Size8: return Font8;
        case Font::Size12: return Font12;
        case Font::Size16: return Font16;
        case Font::Size20: return Font20;
        case Font::Size24: return Font24;
    }
    throw Error(ErrorKind::BadArgument, "font " + std::to_string(static_cast<int>(font)) + " does not exist");
}

Coord dot_size(int width, const char* what) {
    if (width < 1 || width > 8)
        throw Error(ErrorKind::BadArgument, std::string(what) + " must be 1 to 8, not " + std::to_string(width));
    return width;
}

// The pixels of one call in its ink, clipped to the picture: rows of a
// picture's inks (width x height, top to bottom), filled a clipped run at a time.
class Plot {
  public:
    Plot(std::vector<Ink>& inks, Coord width, Coord height, Ink ink)
        : inks_(inks), ink_(ink), width_(width), height_(height) {
        detail::check_ink(ink);
    }

    Coord width() const { return width_; }
    Coord height() const { return height_; }

    // The pixels from (x0, y0) to (x1, y1), both included.
    void box(Coord x0, Coord y0, Coord x1, Coord y1) {
        x0 = std::max<Coord>(x0, 0);
        y0 = std::max<Coord>(y0, 0);
        x1 = std::min(x1, width_ - 1);
        y1 = std::min(y1, height_ - 1);
        if (x0 > x1) return;
        for (Coord y = y0; y <= y1; ++y) {
            const auto row = inks_.begin() + static_cast<std::ptrdiff_t>(y * width_);
            std::fill(row + static_cast<std::ptrdiff_t>(x0), row + static_cast<std::ptrdiff_t>(x1 + 1), ink_);
        }
    }

    // The drawing library's dot of `size`: a square of side 2 * size - 1 on (x, y).
    void dot(Coord x, Coord y, Coord size) { box(x - size + 1, y - size + 1, x + size - 1, y + size - 1); }

    void pixel(Coord x, Coord y) {
        if (x >= 0 && y >= 0 && x < width_ && y < height_) inks_[static_cast<std::size_t>(y * width_ + x)] = ink_;
    }

  private:
    std::vector<Ink>& inks_;
    Ink ink_;
    Coord width_, height_;
};

// The drawing library's line walk (Bresenham's, a tie taking the diagonal
// step), from its first point whose dot can reach the picture to its last.
// Along the longer axis the walk moves one pixel every point; after k points
// it has moved floor((2 * minor * k + major) / (2 * major)) along the other,
// counted here without a product past 64 bits. `dotted`: every third point.
void walk_line(Plot& plot, Coord x0, Coord y0, Coord x1, Coord y1, Coord size, bool dotted) {
    const Coord dx = x1 > x0 ? x1 - x0 : x0 - x1;
    const Coord dy = y1 > y0 ? y1 - y0 : y0 - y1;
    const Coord sx = x0 > x1 ? -1 : 1;
    const Coord sy = y0 > y1 ? -1 : 1;
    const bool along_x = dx >= dy;
    const Coord major = along_x ? dx : dy;
    const auto minor = static_cast<std::uint64_t>(along_x ? dy : dx);
    const Coord start = along_x ? x0 : y0;
    const Coord step = along_x ? sx : sy;
    // The points k whose coordinate along the major axis puts a dot on the picture.
    const Coord low = -(size - 1), high = (along_x ? plot.width() : plot.height()) - 1 + (size - 1);
    Coord first = step > 0 ? low - start : start - high;
    Coord last = step > 0 ? high - start : start - low;
    first = std::max<Coord>(first, 0);
    last = std::min(last, major);
    for (Coord k = first; k <= last; ++k) {
        if (dotted && (k + 1) % 3 != 0) continue;
        Coord across = 0;
        if (major > 0) {
            const std::uint64_t moved = minor * static_cast<std::uint64_t>(k);
            const auto whole = static_cast<std::uint64_t>(major);
            across = static_cast<Coord>(moved / whole + (2 * (moved % whole) >= whole ? 1 : 0));
        }
        const Coord along = start + step * k;
        if (along_x)
            plot.dot(along, y0 + sy * across, size);
        else
            plot.dot(x0 + sx * across, along, size);
    }
}

// The dots of the circle walk's point (a, k) in all eight octants, for k from
// `from` to `to`: each run of dots is one box.
void octant_runs(Plot& plot, Coord cx, Coord cy, Coord a, Coord from, Coord to, Coord size) {
    const Coord h = size - 1;
    for (const Coord sign_x : {Coord{1}, Coord{-1}})
        for (const Coord sign_y : {Coord{1}, Coord{-1}}) {
            // (cx + a, cy + k) and (cx + k, cy + a), with the signs.
            const Coord ax = cx + sign_x * a, ay = cy + sign_y * a;
            const Coord near_y = cy + sign_y * from, far_y = cy + sign_y * to;
            const Coord near_x = cx + sign_x * from, far_x = cx + sign_x * to;
            plot.box(ax - h, std::min(near_y, far_y) - h, ax + h, std::max(near_y, far_y) + h);
            plot.box(std::min(near_x, far_x) - h, ay - h, std::max(near_x, far_x) + h, ay + h);
        }
}

}  // namespace

GlyphSize glyph_size(Font font) {
    const BitmapFont& face = font_of(font);
    return {face.width, face.height};
}

int Canvas::text_width(std::string_view text, Font font) {
    const int glyph = font_of(font).width;
    if (text.size() > static_cast<std::size_t>(INT_MAX / glyph))
        throw Error(ErrorKind::BadArgument,
                    "a text of " + std::to_string(text.size()) + " characters is wider than an int can count");
    return static_cast<int>(text.size()) * glyph;
}

void Canvas::point(int x, int y, Ink ink, int size) {
    const Coord side = dot_size(size, "a dot's size");
    Plot plot(picture_->inks_, picture_->width(), picture_->height(), ink);
    plot.dot(x, y, side);
}

void Canvas::line(int x0, int y0, int x1, int y1, Ink ink, int width, bool dotted) {
    const Coord side = dot_size(width, "a line's width");
    Plot plot(picture_->inks_, picture_->width(), picture_->height(), ink);
    walk_line(plot, x0, y0, x1, y1, side, dotted);
}

void Canvas::rectangle(int x0, int y0, int x1, int y1, Ink ink, bool filled, int width) {
    const Coord side = dot_size(width, "a rectangle's line width");
    Plot plot(picture_->inks_, picture_->width(), picture_->height(), ink);
    const Coord h = side - 1;
    const Coord left = std::min(x0, x1), right = std::max(x0, x1);
    if (filled) {
        // The drawing library's rows y0 to y1 - 1, each a solid line.
        if (y0 < y1) plot.box(left - h, Coord{y0} - h, right + h, Coord{y1} - 1 + h);
        return;
    }
    const Coord top = std::min(y0, y1), bottom = std::max(y0, y1);
    plot.box(left - h, Coord{y0} - h, right + h, Coord{y0} + h);
    plot.box(left - h, Coord{y1} - h, right + h, Coord{y1} + h);
    plot.box(Coord{x0} - h, top - h, Coord{x0} + h, bottom + h);
    plot.box(Coord{x1} - h, top - h, Coord{x1} + h, bottom + h);
}

void Canvas::circle(int cx, int cy, int radius, Ink ink, bool filled, int width) {
    const Coord side = dot_size(width, "a circle's line width");
    if (cx < 0 || cy < 0 || cx >= picture_->width() || cy >= picture_->height())
        throw Error(ErrorKind::BadArgument,
                    "circle centre (" + std::to_string(cx) + ", " + std::to_string(cy) + ") is off the picture");
    if (radius < 0 || radius > 30000)
        throw Error(ErrorKind::BadArgument, "circle radius " + std::to_string(radius) + " out of range");
    Plot plot(picture_->inks_, picture_->width(), picture_->height(), ink);
    // The drawing library's midpoint walk over one octant; a point with a = b
    // is never reached, so a radius of 0 draws nothing.
    // Every point of the walk's eight is a away from the centre on one axis,
    // so the walk ends where a dot that far off cannot reach the picture.
    const Coord reach = std::max(plot.width(), plot.height()) + side;
    Coord a = 0, b = radius, d = 1 - Coord{radius};
    while (b > a && a <= reach) {
        if (filled)
            octant_runs(plot, cx, cy, a, a, b, side);
        else
            octant_runs(plot, cx, cy, a, b, b, side);
        if (d < 0) {
            d += 2 * a + 3;
        } else {
            d += 2 * (a - b) + 5;
            --b;
        }
        ++a;
    }
}

void Canvas::text(int x, int y, std::string_view text, Font font, Ink ink) {
    const BitmapFont& face = font_of(font);
    Plot plot(picture_->inks_, picture_->width(), picture_->height(), ink);
    // The drawing library's line breaks, on its view of the picture, which
    // is one pixel larger on both axes: a glyph that passes that view's right
    // edge starts the next line at x, one that passes its bottom starts again
    // at y a glyph further on.
    const Coord view_width = plot.width() + 1, view_height = plot.height() + 1;
    Coord gx = x, gy = y;
    for (const char character : text) {
        if (gx + face.width > view_width) {
            gx = x;
            gy += face.height;
        }
        if (gy + face.height > view_height) {
            gy = y;
            gx += face.width;
        }
        if (gx < plot.width() && gy < plot.height() && gx + face.width > 0 && gy + face.height > 0) {
            const auto code = static_cast<std::uint8_t>(character);
            for (int row = 0; row < face.height; ++row)
                for (int column = 0; column < face.width; ++column)
                    if (glyph_bit(face, code, row, column)) plot.pixel(gx + column, gy + row);
        }
        gx += face.width;
    }
}

}  // namespace epaper
