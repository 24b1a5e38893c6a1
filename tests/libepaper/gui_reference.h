// The drawing library's own pixels for a canvas call: its calls made on a
// scratch plane one pixel larger than the picture on both axes (its dots
// land a pixel up and left of the point given, so shapes are given (x + 1,
// y + 1)), turned with the picture, the marks laid on a white picture. The
// canvas is held to these wherever the library's 16-bit coordinates are exact.
#pragma once

#include <algorithm>
#include <cstdint>

#include <epaper/epaper.hpp>

#include "epd_gui.h"

namespace gui_reference {

template <typename Calls>
epaper::Picture draw(epaper::Orientation orientation, Calls&& calls) {
    constexpr std::uint16_t kWidth = epaper::kGlassWidth + 1, kHeight = epaper::kGlassHeight + 1;
    constexpr int kRowBytes = (kWidth + 7) / 8;
    const bool portrait = orientation == epaper::Orientation::Portrait;
    Image_Init(BWimage, kWidth, kHeight, portrait ? 90 : 0, 255);
    Gui_SetMirror(0);
    std::fill(std::begin(BWimage), std::end(BWimage), 0xFF);
    calls();
    epaper::Picture picture(orientation);
    for (int my = 0; my < kHeight; ++my)
        for (int mx = 0; mx < kWidth; ++mx) {
            if ((BWimage[my * kRowBytes + mx / 8] & (0x80u >> (mx % 8))) != 0) continue;
            const int x = portrait ? my : mx;
            const int y = portrait ? kWidth - 1 - mx : my;
            if (x < picture.width() && y >= 0 && y < picture.height()) picture.set(x, y, epaper::Ink::Black);
        }
    return picture;
}

}  // namespace gui_reference
