// Fuzz target: the drawing library driven by arbitrary call sequences.
//
// Every geometry, rotation, mirror mode, colour, coordinate, style, fill,
// character, string, number and clock field is taken from the input. Only the
// counts that drive loops (dot sizes, radii, window and rectangle extents) are
// kept small, so that one input runs in milliseconds; the coordinates around
// them are arbitrary 16-bit values, wrap-around included.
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    std::uint8_t bitmap[kPlaneBytes];

    for (int step = 0; step < 64 && in.remaining_bytes() > 0; ++step) {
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
            case 5: Gui_Clear(in.ConsumeIntegral<std::uint16_t>()); break;
            case 6: {
                const std::uint16_t x = pick_coordinate(in), y = pick_coordinate(in);
                // End corners past the start, without wrapping (a wrapped end draws nothing).
                const auto x_end = static_cast<std::uint16_t>(std::min(x + in.ConsumeIntegralInRange(0, 300), 65535));
                const auto y_end = static_cast<std::uint16_t>(std::min(y + in.ConsumeIntegralInRange(0, 300), 65535));
                Gui_ClearWindows(x, y, x_end, y_end, pick_colour(in));
                break;
            }
            case 7: {
                const auto fill = in.ConsumeIntegral<std::uint8_t>();
                for (auto& byte : bitmap) byte = fill;
                Gui_DrawBitMap(bitmap);
                break;
            }
            case 8:
                Gui_Draw_Point(pick_coordinate(in), pick_coordinate(in), pick_colour(in),
                               in.ConsumeIntegralInRange<std::uint32_t>(0, 24), in.ConsumeIntegral<std::int32_t>());
                break;
            case 9:
                Gui_Draw_Line(pick_coordinate(in), pick_coordinate(in), pick_coordinate(in), pick_coordinate(in),
                              pick_colour(in), in.ConsumeIntegralInRange<std::uint32_t>(0, 3),
                              in.ConsumeIntegralInRange<std::int32_t>(-1, 3));
                break;
            case 10: {
                // Corners at most 300 apart without wrapping, so a filled one stays small.
                const std::uint16_t x = pick_coordinate(in), y = pick_coordinate(in);
                const auto x_end =
                    static_cast<std::uint16_t>(std::clamp(x + in.ConsumeIntegralInRange(-300, 300), 0, 65535));
                const auto y_end =
                    static_cast<std::uint16_t>(std::clamp(y + in.ConsumeIntegralInRange(-300, 300), 0, 65535));
                Gui_Draw_Rectangle(x, y, x_end, y_end, pick_colour(in), in.ConsumeIntegralInRange<std::int32_t>(-1, 2),
                                   in.ConsumeIntegralInRange<std::uint32_t>(0, 3));
                break;
            }
            case 11:
                Gui_Draw_Circle(pick_coordinate(in), pick_coordinate(in),
                                in.ConsumeIntegralInRange<std::uint16_t>(0, 150), pick_colour(in),
                                in.ConsumeIntegralInRange<std::int32_t>(-1, 2),
                                in.ConsumeIntegralInRange<std::uint32_t>(0, 3));
                break;
            case 12:
                Gui_Draw_Char(pick_coordinate(in), pick_coordinate(in), in.ConsumeIntegral<std::uint8_t>(),
                              pick_font(in), pick_colour(in), pick_colour(in));
                break;
            case 13: {
                const std::string text = in.ConsumeRandomLengthString(80);
                Gui_Draw_Str(pick_coordinate(in), pick_coordinate(in), text.c_str(), pick_font(in), pick_colour(in),
                             pick_colour(in));
                break;
            }
            case 14:
                Gui_Draw_Num(pick_coordinate(in), pick_coordinate(in), in.ConsumeIntegral<std::int32_t>(),
                             pick_font(in), pick_colour(in), pick_colour(in));
                break;
            case 15: {
                ClockTime time{};
                time.hour = in.ConsumeIntegral<std::uint8_t>();
                time.minute = in.ConsumeIntegral<std::uint8_t>();
                time.second = in.ConsumeIntegral<std::uint8_t>();
                Gui_draw_time(pick_coordinate(in), pick_coordinate(in), &time, pick_font(in), pick_colour(in),
                              pick_colour(in));
                break;
            }
        }
    }
    return 0;
}
