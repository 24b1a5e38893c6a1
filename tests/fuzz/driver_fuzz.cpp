// Fuzz target: the full-frame and partial-window transfers of the driver,
// through the wiringPi link, into the virtual board's panel model.
//
// Window arguments are arbitrary 32-bit values, limited only so that the
// bytes the driver reads stay within the image the caller supplies.
#include <fuzzer/FuzzedDataProvider.h>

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    vboard::reset();
    epd_wait::reset_busy_timeout();  // each input starts with a panel that answers
    EPD_GPIO_Init();

    std::vector<std::uint8_t> first(4000), second(4000);
    for (int step = 0; step < 8 && in.remaining_bytes() > 0; ++step) {
        switch (in.ConsumeIntegralInRange(0, 8)) {
            case 0: EPD_HW_Init(); break;
            case 1: EPD_HW_Init_GUI(); break;
            case 2: {
                const auto fill = in.ConsumeBytes<std::uint8_t>(4000);
                std::copy(fill.begin(), fill.end(), first.begin());
                const auto fill2 = in.ConsumeBytes<std::uint8_t>(4000);
                std::copy(fill2.begin(), fill2.end(), second.begin());
                break;
            }
            case 3: EPD_Display(first.data(), second.data()); break;
            case 4: EPD_WhiteScreen_ALL(first.data(), second.data()); break;
            case 5: EPD_SetRAMValue_BaseMap(first.data(), second.data()); break;
            case 6: {
                const std::vector<std::uint8_t> image =
                    in.ConsumeBytes<std::uint8_t>(in.ConsumeIntegralInRange(0, 2048));
                std::uint32_t rows = 0, width = 0;
                pick_size(in, image.size(), rows, width);
                const Window w = pick_window(in);
                EPD_Dis_Part(w.x, w.y, image.data(), rows, width);
                break;
            }
            case 7: {
                const std::vector<std::uint8_t> image =
                    in.ConsumeBytes<std::uint8_t>(in.ConsumeIntegralInRange(0, 1024));
                std::uint32_t rows = 0, width = 0;
                pick_size(in, image.size(), rows, width);
                const Window w[5] = {pick_window(in), pick_window(in), pick_window(in), pick_window(in),
                                     pick_window(in)};
                EPD_Dis_Part_myself(w[0].x, w[0].y, image.data(), w[1].x, w[1].y, image.data(), w[2].x, w[2].y,
                                    image.data(), w[3].x, w[3].y, image.data(), w[4].x, w[4].y, image.data(), rows,
                                    width);
                break;
            }
            case 8: EPD_DeepSleep(); break;  // the panel then ignores all but a reset pulse
        }
    }
    return 0;
}
