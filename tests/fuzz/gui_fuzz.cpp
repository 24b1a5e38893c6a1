// Fuzz target: the drawing library driven by arbitrary call sequences.
//
// Every geometry, rotation, mirror mode, colour, coordinate, style, fill,
// character, string, number and clock field is taken from the input. Only the
// counts that drive loops (dot sizes, radii, window and rectangle extents) are
// kept small; the coordinates around them are arbitrary 16-bit values,
// wrap-around included.
//
// An input runs at most kSteps calls and has a budget of pixel writes: each
// drawing call is charged, before it runs, the most writes its arguments can
// cause, and a call beyond what is left is skipped. A large filled shape is
// then a rare step rather than most of the time, and an input stays in the
// tens of microseconds.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "epd_gui.h"

namespace {

std::uint8_t* pick_plane(FuzzedDataProvider& in) {
    switch (in.ConsumeIntegralInRange(0, 2)) {
        case 0: return BWimage;
        case 1: return RWimage;
        default: return nullptr;
    }
}

std::uint16_t pick_rotation(FuzzedDataProvider& in) {
    constexpr std::uint16_t kRotations[] = {0, 90, 180, 270};
    return in.ConsumeBool() ? kRotations[in.ConsumeIntegralInRange(0, 3)] : in.ConsumeIntegral<std::uint16_t>();
}

std::uint16_t pick_colour(FuzzedDataProvider& in) {
    constexpr std::uint16_t kColours[] = {0, 255, 1, 256};
    return in.ConsumeBool() ? kColours[in.ConsumeIntegralInRange(0, 3)] : in.ConsumeIntegral<std::uint16_t>();
}

const BitmapFont* pick_font(FuzzedDataProvider& in) {
    const BitmapFont* fonts[] = {&Font8, &Font12, &Font16, &Font20, &Font24};
    return fonts[in.ConsumeIntegralInRange(0, 4)];
}

// A coordinate near the view, or anywhere in 16 bits.
std::uint16_t pick_coordinate(FuzzedDataProvider& in) {
    return in.ConsumeBool() ? in.ConsumeIntegralInRange<std::uint16_t>(0, 300) : in.ConsumeIntegral<std::uint16_t>();
}

constexpr int kSteps = 24;
constexpr std::uint64_t kPixelBudget = 5000;

// A loop over the plane's bytes, far cheaper a byte than a pixel write.
constexpr std::uint64_t kPlaneLoopCost = kPlaneBytes / 8;

std::uint64_t g_budget = 0;

// Takes `cost` pixel writes from the input's budget; false, taking none, if
// fewer are left.
bool spend(std::uint64_t cost) {
    if (cost > g_budget) return false;
    g_budget -= cost;
    return true;
}

// Writes of one dot (a side of 2 * size - 1 centred, of size otherwise), at
// least one for the call itself.
std::uint64_t dot_cost(std::uint32_t dot_size, bool centred) {
    const std::uint64_t side = centred && dot_size > 0 ? 2 * std::uint64_t{dot_size} - 1 : dot_size;
    return std::max<std::uint64_t>(1, side * side);
}

std::uint64_t span(std::uint16_t a, std::uint16_t b) { return (a > b ? a - b : b - a) + 1u; }

std::uint64_t line_cost(std::uint16_t x0, std::uint16_t y0, std::uint16_t x1, std::uint16_t y1, std::uint32_t dot) {
    return std::max(span(x0, x1), span(y0, y1)) * dot_cost(dot, true);
}

std::uint64_t glyph_cost(const BitmapFont* font) { return std::uint64_t{font->width} * font->height; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    std::uint8_t bitmap[kPlaneBytes];
    g_budget = kPixelBudget;

    for (int step = 0; step < kSteps && in.remaining_bytes() > 0; ++step) {
        switch (in.ConsumeIntegralInRange(0, 15)) {
            case 0: {
                const bool panel_like = in.ConsumeBool();
                const std::uint16_t w = panel_like ? 122 : in.ConsumeIntegral<std::uint16_t>();
                const std::uint16_t h = panel_like ? 250 : in.ConsumeIntegral<std::uint16_t>();
                Image_Init(pick_plane(in), w, h, pick_rotation(in), pick_colour(in));
                break;
            }
            case 1: Gui_SelectImage(pick_plane(in)); break;
            case 2: Gui_SetRotate(pick_rotation(in)); break;
            case 3: Gui_SetMirror(in.ConsumeIntegral<std::uint8_t>()); break;
            case 4: Gui_SetPixel(pick_coordinate(in), pick_coordinate(in), pick_colour(in)); break;
            case 5: {
                const auto colour = in.ConsumeIntegral<std::uint16_t>();
                if (spend(kPlaneLoopCost)) Gui_Clear(colour);
                break;
            }
            case 6: {
                const std::uint16_t x = pick_coordinate(in), y = pick_coordinate(in);
                // End corners past the start, without wrapping (a wrapped end draws nothing).
                const auto x_end = static_cast<std::uint16_t>(std::min(x + in.ConsumeIntegralInRange(0, 300), 65535));
                const auto y_end = static_cast<std::uint16_t>(std::min(y + in.ConsumeIntegralInRange(0, 300), 65535));
                const std::uint16_t colour = pick_colour(in);
                if (spend(static_cast<std::uint64_t>(x_end - x) * static_cast<std::uint64_t>(y_end - y)))
                    Gui_ClearWindows(x, y, x_end, y_end, colour);
                break;
            }
            case 7: {
                const auto fill = in.ConsumeIntegral<std::uint8_t>();
                if (!spend(kPlaneLoopCost)) break;
                for (auto& byte : bitmap) byte = fill;
                Gui_DrawBitMap(bitmap);
                break;
            }
            case 8: {
                const std::uint16_t x = pick_coordinate(in), y = pick_coordinate(in), colour = pick_colour(in);
                const auto dot = in.ConsumeIntegralInRange<std::uint32_t>(0, 24);
                const auto style = in.ConsumeIntegral<std::int32_t>();
                if (spend(dot_cost(dot, style == 1))) Gui_Draw_Point(x, y, colour, dot, style);
                break;
            }
            case 9: {
                const std::uint16_t x0 = pick_coordinate(in), y0 = pick_coordinate(in);
                const std::uint16_t x1 = pick_coordinate(in), y1 = pick_coordinate(in), colour = pick_colour(in);
                const auto dot = in.ConsumeIntegralInRange<std::uint32_t>(0, 3);
                const auto style = in.ConsumeIntegralInRange<std::int32_t>(-1, 3);
                if (spend(line_cost(x0, y0, x1, y1, dot))) Gui_Draw_Line(x0, y0, x1, y1, colour, dot, style);
                break;
            }
            case 10: {
                // Corners at most 300 apart without wrapping, so a filled one stays small.
                const std::uint16_t x = pick_coordinate(in), y = pick_coordinate(in);
                const auto x_end =
                    static_cast<std::uint16_t>(std::clamp(x + in.ConsumeIntegralInRange(-300, 300), 0, 65535));
                const auto y_end =
                    static_cast<std::uint16_t>(std::clamp(y + in.ConsumeIntegralInRange(-300, 300), 0, 65535));
                const std::uint16_t colour = pick_colour(in);
                const auto fill = in.ConsumeIntegralInRange<std::int32_t>(-1, 2);
                const auto dot = in.ConsumeIntegralInRange<std::uint32_t>(0, 3);
                // Filled: one line a row; otherwise the four sides.
                const std::uint64_t cost = fill == 1
                                               ? (y_end > y ? y_end - y : 0u) * line_cost(x, 0, x_end, 0, dot)
                                               : 2 * (line_cost(x, 0, x_end, 0, dot) + line_cost(0, y, 0, y_end, dot));
                if (spend(cost)) Gui_Draw_Rectangle(x, y, x_end, y_end, colour, fill, dot);
                break;
            }
            case 11: {
                const std::uint16_t x = pick_coordinate(in), y = pick_coordinate(in);
                const auto radius = in.ConsumeIntegralInRange<std::uint16_t>(0, 150);
                const std::uint16_t colour = pick_colour(in);
                const auto fill = in.ConsumeIntegralInRange<std::int32_t>(-1, 2);
                const auto dot = in.ConsumeIntegralInRange<std::uint32_t>(0, 3);
                // Eight dots a step of the walk; a filled one, about pi r^2 dots in all.
                const std::uint64_t steps = radius + 1u;
                const std::uint64_t cost = (fill == 1 ? 4 * steps * steps : 8 * steps) * dot_cost(dot, true);
                if (spend(cost)) Gui_Draw_Circle(x, y, radius, colour, fill, dot);
                break;
            }
            case 12: {
                const std::uint16_t x = pick_coordinate(in), y = pick_coordinate(in);
                const auto character = in.ConsumeIntegral<std::uint8_t>();
                const BitmapFont* font = pick_font(in);
                const std::uint16_t background = pick_colour(in), foreground = pick_colour(in);
                if (spend(glyph_cost(font))) Gui_Draw_Char(x, y, character, font, background, foreground);
                break;
            }
            case 13: {
                const std::string text = in.ConsumeRandomLengthString(80);
                const std::uint16_t x = pick_coordinate(in), y = pick_coordinate(in);
                const BitmapFont* font = pick_font(in);
                const std::uint16_t background = pick_colour(in), foreground = pick_colour(in);
                if (spend(text.size() * glyph_cost(font)))
                    Gui_Draw_Str(x, y, text.c_str(), font, background, foreground);
                break;
            }
            case 14: {
                const std::uint16_t x = pick_coordinate(in), y = pick_coordinate(in);
                const auto number = in.ConsumeIntegral<std::int32_t>();
                const BitmapFont* font = pick_font(in);
                const std::uint16_t background = pick_colour(in), foreground = pick_colour(in);
                // At most a sign and ten digits.
                if (spend(11 * glyph_cost(font))) Gui_Draw_Num(x, y, number, font, background, foreground);
                break;
            }
            case 15: {
                ClockTime time{};
                time.hour = in.ConsumeIntegral<std::uint8_t>();
                time.minute = in.ConsumeIntegral<std::uint8_t>();
                time.second = in.ConsumeIntegral<std::uint8_t>();
                const std::uint16_t x = pick_coordinate(in), y = pick_coordinate(in);
                const BitmapFont* font = pick_font(in);
                const std::uint16_t background = pick_colour(in), foreground = pick_colour(in);
                if (spend(8 * glyph_cost(font))) Gui_draw_time(x, y, &time, font, background, foreground);
                break;
            }
        }
    }
    return 0;
}
