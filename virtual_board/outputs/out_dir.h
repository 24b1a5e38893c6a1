// The out directory of a run and the names of the pictures in it.
#pragma once

#include <string>

namespace vboard::detail {

inline constexpr const char* kWireLogName = "wire.log";
inline constexpr const char* kContactSheetName = "contact-sheet.png";

// "refresh-001.png" for the first refresh, three digits at least.
std::string refresh_png_name(int number);

// The directory exists afterwards and holds no pictures of an earlier run
// (refresh PNGs, contact sheet); other files stay. False if it cannot be made.
bool prepare_out_dir(const std::string& dir);

}  // namespace vboard::detail
