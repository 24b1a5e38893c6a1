// The settled differences between the two programs, in one place.
//
// Each program is built with one of the profiles below; the build names it
// once per program (epd_add_demo in demo/CMakeLists.txt). Two kinds of reader:
//  - the drawing library and the driver core, built once for both programs,
//    read the link-time constants declared at the end; the program's profile
//    source (program_profile.cpp, compiled per program) defines them;
//  - code compiled per program (main, tests) reads kThisProgram, a constexpr
//    profile selected by the compile definition EPD_PROFILE (lgpio or
//    wiringpi) that the program's profile target carries.
#pragma once

#include <cstdint>

namespace epd_profile {

// How main waits between its cycles.
enum class MainWait : std::uint8_t {
    SleepMilliseconds,  // delay_ms: one usleep(1000) per unit, beside main
    LinkDelay,          // the link's delay(), whatever that is in the program
};

struct ProgramProfile {
    // Scan-direction byte (command 0x11) of EPD_HW_Init_GUI.
    std::uint8_t gui_scan_direction;
    // Mirror mode that Image_Init sets (0 none, 1 horizontal).
    std::uint16_t mirror_default;
    // Canvas rotation of the drawing demo; with the two settings above it puts
    // every pixel of the scene at the same place on the glass in both programs.
    std::uint16_t demo_rotation;
    // Whether main runs the image refresh and counter phases first.
    bool runs_image_and_counter_phases;
    // The wait after the white cycle and after the drawing phase.
    MainWait main_wait;
    // Whether main closes the link (Gpio_unexport) at the end; otherwise it
    // waits delay(2000) and leaves the link open until the process ends.
    bool closes_link_at_end;
};

// epaper_demo_lgpio: rows counted upward from 0, no mirror, rotation 90.
inline constexpr ProgramProfile lgpio{
    .gui_scan_direction = 0x03,
    .mirror_default = 0,
    .demo_rotation = 90,
    .runs_image_and_counter_phases = false,
    .main_wait = MainWait::SleepMilliseconds,
    .closes_link_at_end = true,
};

// epaper_demo_wiringpi: rows counted downward from 249, horizontal mirror,
// rotation 270; every wait of main is the link's spin wait.
inline constexpr ProgramProfile wiringpi{
    .gui_scan_direction = 0x01,
    .mirror_default = 1,
    .demo_rotation = 270,
    .runs_image_and_counter_phases = true,
    .main_wait = MainWait::LinkDelay,
    .closes_link_at_end = false,
};

#ifdef EPD_PROFILE
inline constexpr const ProgramProfile& kThisProgram = EPD_PROFILE;
#endif

// Link-time constants of the program's profile, for the libraries built once.
extern const std::uint8_t kGuiScanDirection;
extern const std::uint16_t kMirrorDefault;

}  // namespace epd_profile
