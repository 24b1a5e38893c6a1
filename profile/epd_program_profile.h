// The few settled differences between the two programs, in one place.
//
// Each program's layer libraries are compiled with EPD_PROGRAM_WIRINGPI set to
// 0 (epaper_demo_lgpio) or 1 (epaper_demo_wiringpi); everything that differs
// inside the driver, the drawing library or main reads this profile instead of
// testing the macro itself.
#pragma once

#include <cstdint>

#ifndef EPD_PROGRAM_WIRINGPI
#error "the build defines EPD_PROGRAM_WIRINGPI as 0 (lgpio program) or 1 (wiringPi program)"
#endif

namespace epd_profile {

inline constexpr bool kWiringPi = EPD_PROGRAM_WIRINGPI != 0;

// Scan-direction byte (command 0x11) of EPD_HW_Init_GUI: the lgpio program
// counts rows upward from 0, the wiringPi program downward from 249.
inline constexpr std::uint8_t kGuiScanDirection = kWiringPi ? 0x01 : 0x03;

// Mirror mode that Image_Init sets (0 none, 1 horizontal).
inline constexpr std::uint16_t kMirrorDefault = kWiringPi ? 1 : 0;

// Canvas rotation of the drawing demo; together with the two settings above it
// puts every pixel of the scene at the same place on the glass in both programs.
inline constexpr std::uint16_t kDemoRotation = kWiringPi ? 270 : 90;

// Only the wiringPi program runs the image refresh and counter phases.
inline constexpr bool kRunsImageAndCounterPhases = kWiringPi;

}  // namespace epd_profile
