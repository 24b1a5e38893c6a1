// The program's profile as link-time constants, for the drawing library and
// the driver core; compiled once per program with EPD_PROFILE set.
#include "epd_program_profile.h"

#ifndef EPD_PROFILE
#error "the build defines EPD_PROFILE as the name of the program's profile"
#endif

namespace epd_profile {

const std::uint8_t kGuiScanDirection = kThisProgram.gui_scan_direction;
const std::uint16_t kMirrorDefault = kThisProgram.mirror_default;

}  // namespace epd_profile
