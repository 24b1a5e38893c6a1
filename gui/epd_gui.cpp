// Canvas and pixels: the two frame planes, the canvas descriptor, the
// single-pixel write that every shape and glyph rests on (it alone rotates,
// mirrors and clips), and the whole-plane operations.
//
// Coordinates are 16-bit and wrap modulo 2^16: a coordinate computed below 0
// becomes a large value that Gui_SetPixel clips like any other.

#include "epd_gui.h"

#include <algorithm>
#include <cstdint>

#include "epd_gui_internal.h"
#include "epd_program_profile.h"

std::uint8_t BWimage[kPlaneBytes];
std::uint8_t RWimage[kPlaneBytes];
ImageCanvas Image;

namespace {

using epd_gui_internal::bytes_per_row;
using epd_gui_internal::wrap;

constexpr std::uint16_t kInkBlack = 0;  // clears a bit of BWimage
constexpr std::uint16_t kInkRed = 255;  // clears a bit of RWimage

// Bytes of a plane the descriptor's geometry covers, never more than a plane holds.
std::uint32_t plane_span() { return std::min(std::uint32_t{Image.row_count} * Image.row_bytes, kPlaneBytes); }

}  // namespace

void Image_Init(std::uint8_t* buffer, std::uint16_t width, std::uint16_t height, std::uint16_t rotation,
                std::uint16_t colour) {
    Image.buffer = buffer;
    Image.mem_width = width;
    Image.mem_height = height;
    Image.colour = colour;
    Image.row_bytes = bytes_per_row(width);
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
        case 0:
            mx = x;
            my = y;
            break;
        case 90:
            mx = wrap(w - 1 - y);
            my = x;
            break;
        case 180:
            mx = wrap(w - 1 - x);
            my = wrap(h - 1 - y);
            break;
        case 270:
            mx = y;
            my = wrap(h - 1 - x);
            break;
        default: return;
    }
    switch (Image.mirror_mode) {
        case 0: break;
        case 1: mx = wrap(w - 1 - mx); break;
        case 2: my = wrap(h - 1 - my); break;
        case 3:
            mx = wrap(w - 1 - mx);
            my = wrap(h - 1 - my);
            break;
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
