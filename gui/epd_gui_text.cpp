// Text and numerals: glyphs of the bitmap fonts laid pixel by pixel through
// Gui_SetPixel, so text follows the canvas's rotation, mirroring and clipping.

#include <array>
#include <cstddef>
#include <cstdint>

#include "epd_gui.h"
#include "epd_gui_internal.h"

namespace {

using epd_gui_internal::anchor_in_view;

constexpr std::uint16_t kTransparent = 255;

// Drawn where a clock field has no two-digit form.
constexpr char kNoDigit = '-';

constexpr std::array<char, 10> kDigits = {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9'};

// The two characters of a clock field from 0 to 99; larger values have none.
char tens_digit(std::uint8_t value) { return value < 100 ? kDigits[value / 10] : kNoDigit; }
char units_digit(std::uint8_t value) { return value < 100 ? kDigits[value % 10] : kNoDigit; }

}  // namespace

void Gui_Draw_Char(std::uint16_t x, std::uint16_t y, std::uint8_t character, const BitmapFont* font,
                   std::uint16_t background, std::uint16_t foreground) {
    if (!anchor_in_view(x, y)) return;
    // A local copy, which the pixel writes cannot change, so that the glyph's
    // place in the table is worked out once. Characters without a glyph are
    // drawn as the space glyph.
    const BitmapFont face = *font;
    for (std::uint16_t i = 0; i < face.height; ++i) {
        for (std::uint16_t j = 0; j < face.width; ++j) {
            const bool ink = glyph_bit(face, character, i, j);
            const auto px = static_cast<std::uint16_t>(x + j);
            const auto py = static_cast<std::uint16_t>(y + i);
            if (ink) {
                Gui_SetPixel(px, py, foreground);
            } else if (background != kTransparent) {
                Gui_SetPixel(px, py, background);
            }
        }
    }
}

void Gui_Draw_Str(std::uint16_t x_start, std::uint16_t y_start, const char* text, const BitmapFont* font,
                  std::uint16_t background, std::uint16_t foreground) {
    std::uint16_t x = x_start;
    std::uint16_t y = y_start;
    for (const char* p = text; *p != '\0'; ++p) {
        // Both tests before every character, in int so that nothing wraps.
        if (int{x} + font->width > int{Image.view_width}) {
            x = x_start;
            y = static_cast<std::uint16_t>(y + font->height);
        }
        if (int{y} + font->height > int{Image.view_height}) {
            y = y_start;
            x = static_cast<std::uint16_t>(x + font->width);
        }
        Gui_Draw_Char(x, y, static_cast<std::uint8_t>(*p), font, background, foreground);
        x = static_cast<std::uint16_t>(x + font->width);
    }
}

void Gui_Draw_Num(std::uint16_t x, std::uint16_t y, std::int32_t number, const BitmapFont* font,
                  std::uint16_t background, std::uint16_t foreground) {
    // A sign and ten digits at most, and the terminating zero.
    std::array<char, 12> reversed{};
    std::array<char, 12> text{};
    if (!anchor_in_view(x, y)) return;

    // The magnitude in unsigned arithmetic, so that INT32_MIN has one too.
    const bool negative = number < 0;
    std::uint32_t magnitude = negative ? 0u - static_cast<std::uint32_t>(number) : static_cast<std::uint32_t>(number);
    std::size_t count = 0;
    do {
        reversed[count++] = kDigits[magnitude % 10u];
        magnitude /= 10u;
    } while (magnitude != 0);

    std::size_t length = 0;
    if (negative) text[length++] = '-';
    while (count > 0) text[length++] = reversed[--count];
    Gui_Draw_Str(x, y, text.data(), font, background, foreground);
}

void Gui_draw_time(std::uint16_t x, std::uint16_t y, const ClockTime* time, const BitmapFont* font,
                   std::uint16_t background, std::uint16_t foreground) {
    // hh:mm:ss with each colon cell overlapping a quarter of its neighbours.
    const int w = font->width;
    const std::array<int, 8> offsets = {
        0, w, w + w / 4 + w / 2, 2 * w + w / 2, 3 * w + w / 2, 4 * w + w / 2 - w / 4, 5 * w, 6 * w};
    const std::array<char, 8> characters = {tens_digit(time->hour),   units_digit(time->hour),   ':',
                                            tens_digit(time->minute), units_digit(time->minute), ':',
                                            tens_digit(time->second), units_digit(time->second)};
    for (std::size_t k = 0; k < offsets.size(); ++k)
        Gui_Draw_Char(static_cast<std::uint16_t>(x + offsets[k]), y, static_cast<std::uint8_t>(characters[k]), font,
                      background, foreground);
}
