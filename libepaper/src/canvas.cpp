// The canvas: each call draws in black on a white scratch plane of the
// drawing library, whose marks are then laid on the picture in the call's
// ink. The scratch view is one pixel larger than the picture on both axes,
// because the drawing library puts a dot given at (x, y) on (x - 1, y - 1):
// shapes are given (x + 1, y + 1) and land on (x, y), as text does.
#include <algorithm>
#include <string>

#include "epaper/canvas.hpp"
#include "epaper/error.hpp"
#include "epd_gui.h"

namespace epaper {

namespace {

// The scratch memory: 251 x 123 pixels, 32 bytes a row, 3,936 bytes of a plane.
constexpr std::uint16_t kScratchWidth = kGlassWidth + 1;
constexpr std::uint16_t kScratchHeight = kGlassHeight + 1;
constexpr std::uint16_t kScratchRowBytes = (kScratchWidth + 7) / 8;
constexpr std::uint16_t kBlack = 0;

const BitmapFont& font_of(Font font) {
    switch (font) {
        case Font::Size8: return Font8;
        case Font::Size12: return Font12;
        case Font::Size16: return Font16;
        case Font::Size20: return Font20;
        case Font::Size24: return Font24;
    }
    return Font8;
}

// Coordinates outside 16 bits would wrap inside the drawing library.
std::uint16_t coordinate(int value) {
    return static_cast<std::uint16_t>(std::clamp(value, -30000, 30000));
}

std::uint32_t dot_size(int width, const char* what) {
    if (width < 1 || width > 8) throw Error(ErrorKind::BadArgument, std::string(what) + " must be 1 to 8, not " + std::to_string(width));
    return static_cast<std::uint32_t>(width);
}

}  // namespace

GlyphSize glyph_size(Font font) noexcept {
    const BitmapFont& face = font_of(font);
    return {face.width, face.height};
}

int Canvas::text_width(std::string_view text, Font font) noexcept {
    return static_cast<int>(text.size()) * font_of(font).width;
}

template <typename Draw>
void Canvas::draw(Ink ink, Draw&& draw_shape) {
    const bool portrait = picture_->orientation() == Orientation::Portrait;
    // Landscape: rotation 0, view = memory. Portrait: rotation 90, the view
    // 123 x 251, view (x, y) on memory (250 - y, x).
    Image_Init(BWimage, kScratchWidth, kScratchHeight, portrait ? 90 : 0, 255);
    Gui_SetMirror(0);
    std::fill(std::begin(BWimage), std::end(BWimage), 0xFF);
    draw_shape();
    for (int my = 0; my < kScratchHeight; ++my)
        for (int mx = 0; mx < kScratchWidth; ++mx) {
            const std::uint8_t byte = BWimage[my * kScratchRowBytes + mx / 8];
            if (byte == 0xFF || (byte & (0x80u >> (mx % 8))) != 0) continue;
            const int x = portrait ? my : mx;
            const int y = portrait ? kScratchWidth - 1 - mx : my;
            if (x < picture_->width() && y >= 0 && y < picture_->height()) picture_->set(x, y, ink);
        }
}

void Canvas::point(int x, int y, Ink ink, int size) {
    const std::uint32_t side = dot_size(size, "a dot's size");
    draw(ink, [&] { Gui_Draw_Point(coordinate(x + 1), coordinate(y + 1), kBlack, side, 1); });
}

void Canvas::line(int x0, int y0, int x1, int y1, Ink ink, int width, bool dotted) {
    const std::uint32_t side = dot_size(width, "a line's width");
    draw(ink, [&] {
        Gui_Draw_Line(coordinate(x0 + 1), coordinate(y0 + 1), coordinate(x1 + 1), coordinate(y1 + 1), kBlack, side,
                      dotted ? 1 : 0);
    });
}

void Canvas::rectangle(int x0, int y0, int x1, int y1, Ink ink, bool filled, int width) {
    const std::uint32_t side = dot_size(width, "a rectangle's line width");
    draw(ink, [&] {
        Gui_Draw_Rectangle(coordinate(x0 + 1), coordinate(y0 + 1), coordinate(x1 + 1), coordinate(y1 + 1), kBlack,
                           filled ? 1 : 0, side);
    });
}

void Canvas::circle(int cx, int cy, int radius, Ink ink, bool filled, int width) {
    const std::uint32_t side = dot_size(width, "a circle's line width");
    if (cx < 0 || cy < 0 || cx >= picture_->width() || cy >= picture_->height())
        throw Error(ErrorKind::BadArgument,
                    "circle centre (" + std::to_string(cx) + ", " + std::to_string(cy) + ") is off the picture");
    if (radius < 0 || radius > 30000) throw Error(ErrorKind::BadArgument, "circle radius " + std::to_string(radius) + " out of range");
    draw(ink, [&] {
        Gui_Draw_Circle(coordinate(cx + 1), coordinate(cy + 1), static_cast<std::uint16_t>(radius), kBlack,
                        filled ? 1 : 0, side);
    });
}

void Canvas::text(int x, int y, std::string_view text, Font font, Ink ink) {
    const std::string copy(text);  // the drawing library takes a terminated string
    draw(ink, [&] { Gui_Draw_Str(coordinate(x), coordinate(y), copy.c_str(), &font_of(font), 255, kBlack); });
}

}  // namespace epaper
