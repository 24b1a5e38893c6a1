/*
 * Builds the clock's picture from a broken-down time. The hour and minute are split into four
 * decimal digits, each looked up as a segment mask and laid down as filled bars, then the colon
 * and the centred date line follow. Digits and colon must stay inside kDigits, the only area
 * main.cpp refreshes between full refreshes.
 */
#include "clock_face.hpp"

#include <array>
#include <cstdio>

namespace clock_face {

namespace {

using epaper::Canvas;
using epaper::Ink;

constexpr int kDigitWidth = 44;
constexpr int kDigitHeight = 76;
constexpr int kStroke = 9;
constexpr int kTop = 10;

// Segments a to g of each digit, as bits 0 to 6.
constexpr std::array<unsigned, 10> kSegments = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};

void bar(Canvas& canvas, int x, int y, int width, int height) {
    // A filled rectangle leaves its bottom row open: one row more.
    canvas.rectangle(x, y, x + width - 1, y + height, Ink::Black, true);
}

// The value indexes kSegments unchecked, so it must be 0 to 9.
void digit(Canvas& canvas, int x, int value) {
    const unsigned on = kSegments[static_cast<std::size_t>(value)];
    // With these sizes half is 43 and bottom 77: b covers rows 10 to 51 and c rows 43 to 85,
    // overlapping across g's thickness so the strokes join without a gap.
    const int half = kTop + (kDigitHeight - kStroke) / 2;
    const int bottom = kTop + kDigitHeight - kStroke;
    const int right = x + kDigitWidth - kStroke;
    if (on & 0x01) bar(canvas, x, kTop, kDigitWidth, kStroke);                       // a
    if (on & 0x02) bar(canvas, right, kTop, kStroke, half - kTop + kStroke);         // b
    if (on & 0x04) bar(canvas, right, half, kStroke, bottom - half + kStroke);       // c
    if (on & 0x08) bar(canvas, x, bottom, kDigitWidth, kStroke);                     // d
    if (on & 0x10) bar(canvas, x, half, kStroke, bottom - half + kStroke);           // e
    if (on & 0x20) bar(canvas, x, kTop, kStroke, half - kTop + kStroke);             // f
    if (on & 0x40) bar(canvas, x, half, kDigitWidth, kStroke);                       // g
}

}  // namespace

epaper::Picture draw(const std::tm& time) {
    epaper::Picture picture;
    Canvas canvas(picture);
    const int digits[4] = {time.tm_hour / 10, time.tm_hour % 10, time.tm_min / 10, time.tm_min % 10};
    const int xs[4] = {12, 64, 136, 188};
    for (int i = 0; i < 4; ++i) digit(canvas, xs[i], digits[i]);
    bar(canvas, 117, 30, kStroke, kStroke);  // the colon
    bar(canvas, 117, 62, kStroke, kStroke);
    char date[64];
    // On a zero return the array's contents are unspecified, so it is terminated before text_width
    // reads it.
    if (std::strftime(date, sizeof date, "%a %d %b %Y", &time) == 0) date[0] = '\0';
    const int width = Canvas::text_width(date, epaper::Font::Size16);
    canvas.text((picture.width() - width) / 2, 98, date, epaper::Font::Size16);
    return picture;
}

}  // namespace clock_face
