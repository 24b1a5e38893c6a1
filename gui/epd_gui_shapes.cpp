// Shapes: dots, lines, rectangles and circles. Lines and circles place one
// dot per point and rectangles are made of lines, so every shape lands through
// Gui_SetPixel with the canvas's rotation, mirroring, clipping and colours.

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "epd_gui.h"
#include "epd_gui_internal.h"

namespace {

using epd_gui_internal::anchor_in_view;
using epd_gui_internal::wrap;

constexpr std::int32_t kCentredDot = 1;
constexpr std::int32_t kSolidLine = 0;
constexpr std::int32_t kDottedLine = 1;
constexpr std::int32_t kDottedPeriod = 3;  // a dotted line draws every third point

// Coordinates repeat every 65536 steps, so a dot side beyond that draws
// nothing more; the bound keeps an absurd size from looping for ages.
constexpr std::int64_t kLargestUsefulSide = 65536;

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

void Gui_Draw_Point(std::uint16_t x, std::uint16_t y, std::uint16_t colour, std::uint32_t dot_size,
                    std::int32_t dot_style) {
    if (!anchor_in_view(x, y) || dot_size == 0) return;

    // Both styles put a size-1 dot on (x - 1, y - 1).
    if (dot_style == kCentredDot) {
        const std::int64_t side = std::min(2 * std::int64_t{dot_size} - 1, kLargestUsefulSide);
        for (std::int64_t i = 0; i < side; ++i)
            for (std::int64_t j = 0; j < side; ++j)
                Gui_SetPixel(wrap(x + i - dot_size), wrap(y + j - dot_size), colour);
    } else {
        const std::int64_t side = std::min(std::int64_t{dot_size}, kLargestUsefulSide);
        for (std::int64_t i = 0; i < side; ++i)
            for (std::int64_t j = 0; j < side; ++j) Gui_SetPixel(wrap(x + i - 1), wrap(y + j - 1), colour);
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
