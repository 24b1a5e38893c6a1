// /proc/cpuinfo of the boards played: four cores and the firmware's lines
// that name the model (the program's Raspberry Pi 5 test greps them); and
// the model alone, as the device tree's /proc/device-tree/model gives it.
#pragma once

#include <string_view>

namespace played_board {

std::string_view pi4_cpuinfo();
std::string_view pi5_cpuinfo();
std::string_view pi4_model();
std::string_view pi5_model();

}  // namespace played_board
