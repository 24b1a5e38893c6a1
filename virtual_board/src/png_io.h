// 8-bit RGB PNG files of any size, for the glass pictures and the contact sheet.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace vboard::detail {

// Writes `width` x `height` pixels, 3 bytes each (red, green, blue), rows top
// to bottom; `software` and `comment`, when not empty, become the file's
// Software and Comment text.
bool write_rgb_png(const std::string& path, int width, int height, std::span<const std::uint8_t> rgb,
                   const std::string& software = {}, const std::string& comment = {});

}  // namespace vboard::detail
