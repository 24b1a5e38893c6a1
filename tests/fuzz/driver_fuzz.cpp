// Fuzz target: the driver's calls in arbitrary order with arbitrary window
// arguments, through the wiringPi link, into the virtual board's panel model.
//
// Window arguments are arbitrary 32-bit values, limited only so that the
// bytes the driver reads stay within the image the caller supplies. Windows,
// initialisations, refresh triggers and sleep are the common steps; a full
// frame (8,000 bytes and more) is a rare one, at most one an input. The spin
// waits return at once (instant_waits.cpp, linked in their place) and the
// board keeps no trace, so an input costs the driver's bytes and the model.
#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <cstdint>
#include <vector>

#include "2in13_epd.h"
#include "link_waits.h"
#include "virtual_board.h"

namespace {

struct Window {
    std::uint32_t x, y;
};

// Rows and width whose byte count fits in `available` bytes.
void pick_size(FuzzedDataProvider& in, std::size_t available, std::uint32_t& rows, std::uint32_t& width) {
    rows = in.ConsumeIntegral<std::uint32_t>();
    width = in.ConsumeIntegral<std::uint32_t>();
    if (static_cast<std::uint32_t>(rows * width) / 8 > available) {
        width = in.ConsumeIntegralInRange<std::uint32_t>(0, 256);
        rows = width == 0 ? in.ConsumeIntegral<std::uint32_t>() : static_cast<std::uint32_t>(available * 8 / width);
    }
}

Window pick_window(FuzzedDataProvider& in) {
    return {in.ConsumeIntegral<std::uint32_t>(), in.ConsumeIntegral<std::uint32_t>()};
}

std::array<std::uint8_t, 4000> g_first, g_second;

void fill_frames(FuzzedDataProvider& in) {
    const auto first = in.ConsumeBytes<std::uint8_t>(in.ConsumeIntegralInRange(0, 4000));
    const auto second = in.ConsumeBytes<std::uint8_t>(in.ConsumeIntegralInRange(0, 4000));
    std::copy(first.begin(), first.end(), g_first.begin());
    std::copy(second.begin(), second.end(), g_second.begin());
}

// One full-frame transfer, picked by `which`.
void full_frame(int which) {
    switch (which) {
        case 0: EPD_Display(g_first.data(), g_second.data()); break;
        case 1: EPD_WhiteScreen_ALL(g_first.data(), g_second.data()); break;
        case 2: EPD_WhiteScreen_ALL_Fast(g_first.data(), g_second.data()); break;
        case 3: EPD_SetRAMValue_BaseMap(g_first.data(), g_second.data()); break;
        default: EPD_WhiteScreen_White(); break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    vboard::Options options;
    options.keep_events = false;
    vboard::reset(options);
    epd_wait::reset_busy_timeout();  // each input starts with a panel that answers
    EPD_GPIO_Init();

    g_first.fill(0xFF);
    g_second.fill(0x00);
    bool frame_sent = false;
    for (int step = 0; step < 12 && in.remaining_bytes() > 0; ++step) {
        switch (in.ConsumeIntegralInRange(0, 15)) {
            case 0: EPD_HW_Init(); break;
            case 1: EPD_HW_Init_Fast(); break;
            case 2: EPD_HW_Init_GUI(); break;
            case 3: EPD_Update(); break;
            case 4: EPD_Update_Fast(); break;
            case 5: EPD_Update_BaseMap(); break;
            case 6: EPD_Part_Update(); break;
            case 7: EPD_DeepSleep(); break;  // the panel then ignores all but a reset pulse
            case 8:
            case 9:
            case 10: {
                const std::vector<std::uint8_t> image =
                    in.ConsumeBytes<std::uint8_t>(in.ConsumeIntegralInRange(0, 512));
                std::uint32_t rows = 0, width = 0;
                pick_size(in, image.size(), rows, width);
                const Window w = pick_window(in);
                EPD_Dis_Part(w.x, w.y, image.data(), rows, width);
                break;
            }
            case 11:
            case 12: {
                const std::vector<std::uint8_t> image =
                    in.ConsumeBytes<std::uint8_t>(in.ConsumeIntegralInRange(0, 256));
                std::uint32_t rows = 0, width = 0;
                pick_size(in, image.size(), rows, width);
                const Window w[5] = {pick_window(in), pick_window(in), pick_window(in), pick_window(in),
                                     pick_window(in)};
                EPD_Dis_Part_myself(w[0].x, w[0].y, image.data(), w[1].x, w[1].y, image.data(), w[2].x, w[2].y,
                                    image.data(), w[3].x, w[3].y, image.data(), w[4].x, w[4].y, image.data(), rows,
                                    width);
                break;
            }
            case 13: fill_frames(in); break;
            case 14:
            case 15: {
                // A full frame, the rare step: the second one asked for in an input is dropped.
                const int which = in.ConsumeIntegralInRange(0, 255);
                if (frame_sent || which > 4) break;
                frame_sent = true;
                full_frame(which);
                break;
            }
        }
    }
    return 0;
}
