/*
 * Reads a transfer size from a small text file, falling back to the default when the text is no
 * positive number and capping it at the largest write.
 */
#include "spidev_buffer.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cstdio>

namespace epaper::detail {

std::size_t spidev_buffer_size(const char* path) {
    // fopen, so that the virtual board's front doors can give their board's value.
    FILE* file = std::fopen(path, "r");
    if (file == nullptr) return kSpidevDefaultBuffer;
    std::array<char, 32> text{};
    const std::size_t length = std::fread(text.data(), 1, text.size() - 1, file);
    std::fclose(file);
    std::size_t end = length;
    while (end > 0 && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
    std::size_t size = 0;
    const auto [stop, error] = std::from_chars(text.data(), text.data() + end, size);
    // A number too big for size_t but made of digits to its end is still a large size, so it gives
    // the limit, not the default.
    if (error == std::errc::result_out_of_range && stop == text.data() + end) return kLgpioLargestWrite;
    if (error != std::errc() || stop != text.data() + end || size == 0) return kSpidevDefaultBuffer;
    return std::min(size, kLgpioLargestWrite);
}

}  // namespace epaper::detail
