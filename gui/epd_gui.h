// Drawing library: two frame planes, one canvas descriptor, and the pixel,
// shape and text operations that render into the planes.
//
// Every shape and glyph is laid through Gui_SetPixel, which alone rotates,
// mirrors, clips and applies the colour rules. The library touches nothing but
// its globals (and prints one error line for an off-view circle centre).
#pragma once

#include <cstdint>

#include "fonts.h"

// A frame plane: 250 rows of 16 bytes, MSB leftmost, set bit white.
inline constexpr std::uint32_t kPlaneBytes = 4000;

extern std::uint8_t BWimage[kPlaneBytes];  // black plane: a cleared bit is black
extern std::uint8_t RWimage[kPlaneBytes];  // red plane: a cleared bit is red

struct ImageCanvas {
    std::uint8_t* buffer;       // plane written by Gui_DrawBitMap only
    std::uint16_t view_width;   // logical width (x range)
    std::uint16_t view_height;  // logical height (y range)
    std::uint16_t mem_width;    // physical width in pixels
    std::uint16_t mem_height;   // physical height in pixels
    std::uint16_t colour;       // stored, never read
    std::uint16_t rotation;     // 0, 90, 180 or 270
    std::uint16_t mirror_mode;  // 0 none, 1 horizontal, 2 vertical, 3 both
    std::uint16_t row_bytes;    // bytes per physical row
    std::uint16_t row_count;    // physical rows
};

extern ImageCanvas Image;

// Canvas and pixels.
void Image_Init(std::uint8_t* buffer, std::uint16_t width, std::uint16_t height, std::uint16_t rotation,
                std::uint16_t colour);
void Gui_SelectImage(std::uint8_t* buffer);
void Gui_SetRotate(std::uint16_t rotation);
void Gui_SetMirror(std::uint8_t mirror_mode);
void Gui_SetPixel(std::uint16_t x, std::uint16_t y, std::uint16_t colour);
void Gui_Clear(std::uint16_t colour);
void Gui_ClearWindows(std::uint16_t x_start, std::uint16_t y_start, std::uint16_t x_end, std::uint16_t y_end,
                      std::uint16_t colour);
void Gui_DrawBitMap(const std::uint8_t* image);

// Shapes.
void Gui_Draw_Point(std::uint16_t x, std::uint16_t y, std::uint16_t colour, std::uint32_t dot_size,
                    std::int32_t dot_style);
void Gui_Draw_Line(std::uint16_t x_start, std::uint16_t y_start, std::uint16_t x_end, std::uint16_t y_end,
                   std::uint16_t colour, std::uint32_t dot_size, std::int32_t line_style);
void Gui_Draw_Rectangle(std::uint16_t x_start, std::uint16_t y_start, std::uint16_t x_end, std::uint16_t y_end,
                        std::uint16_t colour, std::int32_t fill, std::uint32_t dot_size);
void Gui_Draw_Circle(std::uint16_t x_center, std::uint16_t y_center, std::uint16_t radius, std::uint16_t colour,
                     std::int32_t fill, std::uint32_t dot_size);

// Text. A background of 255 is transparent.
struct ClockTime {
    std::uint8_t reserved[4];  // not read by the text operations
    std::uint8_t hour;
    std::uint8_t minute;
    std::uint8_t second;
};

void Gui_Draw_Char(std::uint16_t x, std::uint16_t y, std::uint8_t character, const BitmapFont* font,
                   std::uint16_t background, std::uint16_t foreground);
void Gui_Draw_Str(std::uint16_t x_start, std::uint16_t y_start, const char* text, const BitmapFont* font,
                  std::uint16_t background, std::uint16_t foreground);
void Gui_Draw_Num(std::uint16_t x, std::uint16_t y, std::int32_t number, const BitmapFont* font,
                  std::uint16_t background, std::uint16_t foreground);
void Gui_draw_time(std::uint16_t x, std::uint16_t y, const ClockTime* time, const BitmapFont* font,
                   std::uint16_t background, std::uint16_t foreground);
