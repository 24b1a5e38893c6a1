// The demonstration program: brings up the panel link, shows what the panel
// can do, and leaves it white and asleep. The same source makes both programs;
// each reads where it differs from its profile (epd_program_profile.h), and
// reaches the link only through the contract (epd_link.h). SIGINT, SIGTERM
// and SIGHUP stop it in order (epd_stop.h): main's safe points are the ends
// of its waits, the driver's its command boundaries.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "2in13_epd.h"
#include "delay_ms.h"
#include "drawing_scene.h"
#include "epd_gui.h"
#include "epd_link.h"
#include "epd_program_profile.h"
#include "epd_stop.h"
#include "image_arrays.h"

namespace {

constexpr const epd_profile::ProgramProfile& kProfile = epd_profile::kThisProgram;

// The wait of main between its cycles: the millisecond sleep beside main, or
// the link's delay. Only the kind the profile names is compiled in, so a
// program links no wait it does not use. Its end is a safe point.
void main_wait(std::uint32_t units) {
    if constexpr (kProfile.main_wait == epd_profile::MainWait::LinkDelay) {
        delay(units);
    } else {
        delay_ms(static_cast<std::int32_t>(units));
    }
    EPD_Stop_Point();
}

// Image refresh phase (in the profiles that run it): a fast-refresh pair, then
// a full-refresh pair, each cycle ending asleep. Its waits, like the counter's,
// are the link's delay.
[[maybe_unused]] void image_refresh_phase() {
    EPD_HW_Init_Fast();
    EPD_WhiteScreen_White();
    EPD_WhiteScreen_ALL_Fast(gImage_0, gImage_1);
    EPD_DeepSleep();
    delay(2000);

    EPD_HW_Init();
    EPD_WhiteScreen_ALL(gImage_2, gImage_3);
    EPD_DeepSleep();
    delay(2000);
}

// Partial-refresh counter phase (with the image refresh phase): the base map, then a
// minutes:seconds clock from 00:00 to 00:10, one partial refresh per count.
// It ends awake; the white cycle that follows starts with an initialisation.
[[maybe_unused]] void counter_phase() {
    EPD_HW_Init();
    EPD_SetRAMValue_BaseMap(gImage_basemap0, gImage_basemap1);

    constexpr std::uint32_t kDigitBytes = 256;
    for (std::uint8_t minute_tens = 0; minute_tens < 6; ++minute_tens) {
        for (std::uint8_t minute_ones = 0; minute_ones < 10; ++minute_ones) {
            for (std::uint8_t second_tens = 0; second_tens < 6; ++second_tens) {
                for (std::uint8_t second_ones = 0; second_ones < 10; ++second_ones) {
                    EPD_Dis_Part_myself(40, 188, Num + kDigitBytes * second_ones,  //
                                        40, 156, Num + kDigitBytes * second_tens,  //
                                        40, 114, gImage_numdot,                    //
                                        40, 74, Num + kDigitBytes * minute_ones,   //
                                        40, 42, Num + kDigitBytes * minute_tens,   //
                                        32, 64);
                    delay(100);
                    if (minute_ones == 0 && second_tens == 1 && second_ones == 0) {
                        return;  // shown 00:10
                    }
                }
            }
        }
    }
}

// Drawing phase (both programs): the drawing scene rendered into the two
// planes and shown with one full refresh.
void drawing_phase() {
    puts("NewImage:BlackImage and RedImage\r");
    Image_Init(BWimage, 122, 250, kProfile.demo_rotation, 255);
    Image_Init(RWimage, 122, 250, kProfile.demo_rotation, 255);
    EPD_HW_Init_GUI();
    Gui_Clear(255);
    Draw_Test_Scene();
    EPD_Display(BWimage, RWimage);
}

}  // namespace

int main(int argc, char** argv) {
    // --version alone names the program and touches no line; any other
    // arguments are ignored, as they always were.
    if (argc == 2 && strcmp(argv[1], "--version") == 0) {
        puts(EPD_DEMO_NAME " " EPD_DEMO_VERSION);
        return 0;
    }
    EPD_Stop_Init();
    puts("2.13inch epaper demo\r");
    EPD_GPIO_Init();
    EPD_Stop_Point();

    if constexpr (kProfile.runs_image_and_counter_phases) {
        image_refresh_phase();
        counter_phase();
    } else {
        puts("out of counting");
    }

    // White cycle.
    EPD_HW_Init();
    EPD_WhiteScreen_White();
    EPD_DeepSleep();
    main_wait(3000);

    drawing_phase();
    EPD_DeepSleep();
    main_wait(3000);

    // Final cycle: the panel is left white and asleep.
    EPD_HW_Init();
    EPD_WhiteScreen_White();
    EPD_DeepSleep();
    if constexpr (kProfile.closes_link_at_end) {
        EPD_Stop_Point();
        Gpio_unexport();
    } else {
        delay(2000);  // the link stays open until the process ends
        EPD_Stop_Point();
    }

    puts("end");
    return 0;
}
