// Canvas, pixels and shapes: the two frame planes, the canvas descriptor, the
// single-pixel write every shape rests on, the whole-plane operations, and the
// dots, lines, rectangles and circles built from it.
//
// Coordinates are 16-bit and wrap modulo 2^16: a coordinate computed below 0
// becomes a large value that Gui_SetPixel clips like any other.

#include "epd_gui.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "epd_program_profile.h"

std::uint8_t BWimage[kPlaneBytes];
std::uint8_t RWimage[kPlaneBytes];
ImageCanvas Image;

namespace {

constexpr std::uint16_t kInkBlack = 0;  // clears a bit of BWimage
constexpr std::uint16_t kInkRed = 255;  // clears a bit of RWimage

constexpr std::int32_t kCentredDot = 1;
constexpr std::int32_t kSolidLine = 0;
constexpr std::int32_t kDottedLine = 1;
constexpr std::int32_t kDottedPeriod = 3;  // a dotted line draws every third point

constexpr std::uint16_t wrap(std::int64_t value) { return static_cast<std::uint16_t>(value); }

constexpr std::uint16_t row_bytes_for(std::uint16_t width) {
    return static_cast<std::uint16_t>(width / 8u + (width % 8u != 0 ? 1u : 0u));
}
static_assert(row_bytes_for(122) == 16 && row_bytes_for(128) == 16 && row_bytes_for(8) == 1 &&
              row_bytes_for(1) == 1 && row_bytes_for(0) == 0);

// Bytes of a plane the descriptor's geometry covers, never more than a plane holds.
std::uint32_t plane_span() {
    return std::min(std::uint32_t{Image.row_count} * Image.row_bytes, kPlaneBytes);
}

// The anchor test of points, rectangles and circles: inclusive of the view's
// width and height, so an anchor just past the last pixel still draws its
// in-view part.
bool anchor_in_view(std::uint16_t x, std::uint16_t y) { return x <= Image.view_width && y <= Image.view_height; }

// The eight symmetric dots of offset (a, k) around a circle's centre, in the
// order the walk draws them.
void draw_octants(std::int32_t cx, std::int32_t cy, std::int32_t a, std::int32_t k, std::uint16_t colour,
                  std::uint32_t dot_size) {
    Gui_Draw_Point(wrap(cx + a), wrap(cy + k), colour, dot_size, kCentredDot);
    Gui_Draw_Point(wrap(cx + k), wrap(cy + a), colour, dot_size, kCentredDot);
    Gui_Draw_Point(wrap(cx - a), wrap(cy + k), colour, dot_size, kCentredDot);
    Gui_Draw_Point(wrap(cx - k), wrap(cy + a), colour, dot_size, kCentredDot);
    Gui_Draw_Point(wrap(cx - a), wrap(cy - k), colour, dot_size, kCentredDot);
    Gui_Draw_Point(wrap(cx - k), wrap(cy - a), colour, dot_size, kCentredDot);
    Gui_Draw_Point(wrap(cx + a), wrap(cy - k), colour, dot_size, kCentredDot);
    Gui_Draw_Point(wrap(cx + k), wrap(cy - a), colour, dot_size, kCentredDot);
}

}  // namespace

void Image_Init(std::uint8_t* buffer, std::uint16_t width, std::uint16_t height, std::uint16_t rotation,
                std::uint16_t colour) {
    Image.buffer = buffer;
    Image.mem_width = width;
    Image.mem_height = height;
    Image.colour = colour;
    Image.row_bytes = row_bytes_for(width);
    Image.row_count = height;
    Image.rotation = rotation;  // stored unchecked; an invalid one blocks pixel writes
    Image.mirror_mode = epd_profile::kMirrorDefault;
    const bool upright = rotation == 0 || rotation == 180;
    Image.view_width = upright ? width : height;
    Image.view_height = upright ? height : width;
}

void Gui_SelectImage(std::uint8_t* buffer) { Image.buffer = buffer; }

void Gui_SetRotate(std::uint16_t rotation) {
    // The view keeps the shape Image_Init gave it.
    if (rotation == 0 || rotation == 90 || rotation == 180 || rotation == 270) Image.rotation = rotation;
}

void Gui_SetMirror(std::uint8_t mirror_mode) {
    if (mirror_mode <= 3) Image.mirror_mode = mirror_mode;
}

void Gui_SetPixel(std::uint16_t x, std::uint16_t y, std::uint16_t colour) {
    if (x >= Image.view_width || y >= Image.view_height) return;

    const std::int64_t w = Image.mem_width;
    const std::int64_t h = Image.mem_height;
    std::uint16_t mx = 0;
    std::uint16_t my = 0;
    switch (Image.rotation) {
        case 0: mx = x; my = y; break;
        case 90: mx = wrap(w - 1 - y); my = x; break;
        case 180: mx = wrap(w - 1 - x); my = wrap(h - 1 - y); break;
        case 270: mx = y; my = wrap(h - 1 - x); break;
        default: return;
    }
    switch (Image.mirror_mode) {
        case 0: break;
        case 1: mx = wrap(w - 1 - mx); break;
        case 2: my = wrap(h - 1 - my); break;
        case 3: mx = wrap(w - 1 - mx); my = wrap(h - 1 - my); break;
        default: return;
    }
    if (mx >= w || my >= h) return;

    // A geometry larger than the planes keeps its view, but nothing lands past their end.
    const std::uint32_t index = std::uint32_t{my} * Image.row_bytes + mx / 8u;
    if (index >= kPlaneBytes) return;
    const auto mask = static_cast<std::uint8_t>(0x80u >> (mx % 8u));

    if (colour == kInkBlack) {
        BWimage[index] &= static_cast<std::uint8_t>(~mask);
    } else if (colour == kInkRed) {
        RWimage[index] &= static_cast<std::uint8_t>(~mask);
    } else {
        BWimage[index] |= mask;
        RWimage[index] |= mask;
    }
}

void Gui_Clear(std::uint16_t colour) {
    // Whole bytes, padding included; row r byte k is index r * row_bytes + k,
    // so the rows run through the plane in index order.
    const auto fill = static_cast<std::uint8_t>(colour & 0xFFu);
    const std::uint32_t span = plane_span();
    for (std::uint32_t i = 0; i < span; ++i) {
        RWimage[i] = fill;
        BWimage[i] = fill;
    }
}

void Gui_ClearWindows(std::uint16_t x_start, std::uint16_t y_start, std::uint16_t x_end, std::uint16_t y_end,
                      std::uint16_t colour) {
    for (std::uint16_t y = y_start; y < y_end; ++y)
        for (std::uint16_t x = x_start; x < x_end; ++x) Gui_SetPixel(x, y, colour);
}

void Gui_DrawBitMap(const std::uint8_t* image) {
    if (Image.buffer == nullptr) return;
    const std::uint32_t span = plane_span();
    for (std::uint32_t i = 0; i < span; ++i) Image.buffer[i] = image[i];
}

void Gui_Draw_Point(std::uint16_t x, std::uint16_t y, std::uint16_t colour, std::uint32_t dot_size,
                    std::int32_t dot_style) {
    if (!anchor_in_view(x, y) || dot_size == 0) return;

    // Both styles put a size-1 dot on (x - 1, y - 1).
    if (dot_style == kCentredDot) {
        const std::int64_t side = 2 * std::int64_t{dot_size} - 1;
        for (std::int64_t i = 0; i < side; ++i)
            for (std::int64_t j = 0; j < side; ++j) Gui_SetPixel(wrap(x + i - dot_size), wrap(y + j - dot_size), colour);
    } else {
        for (std::int64_t i = 0; i < dot_size; ++i)
            for (std::int64_t j = 0; j < dot_size; ++j) Gui_SetPixel(wrap(x + i - 1), wrap(y + j - 1), colour);
    }
}

void Gui_Draw_Line(std::uint16_t x_start, std::uint16_t y_start, std::uint16_t x_end, std::uint16_t y_end,
                   std::uint16_t colour, std::uint32_t dot_size, std::int32_t line_style) {
    if (line_style != kSolidLine && line_style != kDottedLine) return;

    const std::int32_t dx = x_end > x_start ? x_end - x_start : x_start - x_end;
    const std::int32_t dy = y_end > y_start ? y_end - y_start : y_start - y_end;
    const std::int32_t sx = x_start > x_end ? -1 : 1;
    const std::int32_t sy = y_start > y_end ? -1 : 1;
    std::int32_t err = dx - dy;
    std::int32_t x = x_start;
    std::int32_t y = y_start;

    // The walk stays between start and end, so x and y never leave 0..65535.
    for (std::uint32_t count = 1;; ++count) {
        if (line_style == kSolidLine || count % kDottedPeriod == 0)
            Gui_Draw_Point(wrap(x), wrap(y), colour, dot_size, kCentredDot);
        if (x == x_end && y == y_end) return;
        const std::int32_t e2 = 2 * err;
        // Both tests inclusive: a tie takes a diagonal step.
        if (e2 >= -dy) {
            err -= dy;
            x += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y += sy;
        }
    }
}

void Gui_Draw_Rectangle(std::uint16_t x_start, std::uint16_t y_start, std::uint16_t x_end, std::uint16_t y_end,
                        std::uint16_t colour, std::int32_t fill, std::uint32_t dot_size) {
    if (!anchor_in_view(x_start, y_start) || !anchor_in_view(x_end, y_end)) return;

    if (fill == 1) {
        // Rows y_start to y_end - 1; the bottom row stays open.
        for (std::uint16_t y = y_start; y < y_end; ++y)
            Gui_Draw_Line(x_start, y, x_end, y, colour, dot_size, kSolidLine);
        return;
    }
    Gui_Draw_Line(x_start, y_start, x_end, y_start, colour, dot_size, kSolidLine);
    Gui_Draw_Line(x_start, y_start, x_start, y_end, colour, dot_size, kSolidLine);
    Gui_Draw_Line(x_end, y_start, x_end, y_end, colour, dot_size, kSolidLine);
    Gui_Draw_Line(x_start, y_end, x_end, y_end, colour, dot_size, kSolidLine);
}

void Gui_Draw_Circle(std::uint16_t x_center, std::uint16_t y_center, std::uint16_t radius, std::uint16_t colour,
                     std::int32_t fill, std::uint32_t dot_size) {
    if (!anchor_in_view(x_center, y_center)) {
        std::puts("ERR:circle center point out of screen area!\r");
        return;
    }

    // Midpoint walk over one octant; a point with a = b is never reached.
    std::int32_t a = 0;
    std::int32_t b = radius;
    std::int32_t d = 1 - std::int32_t{radius};
    while (b > a) {
        if (fill == 0) {
            draw_octants(x_center, y_center, a, b, colour, dot_size);
        } else if (fill == 1) {
            for (std::int32_t k = a; k <= b; ++k) draw_octants(x_center, y_center, a, k, colour, dot_size);
        }
        if (d < 0) {
            d += 2 * a + 3;
        } else {
            d += 2 * (a - b) + 5;
            --b;
        }
        ++a;
    }
}
