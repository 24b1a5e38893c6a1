// The most bytes one SPI transfer may carry on the Pi: spidev's buffer, set
// by its module parameter bufsiz (4096 unless the kernel was told otherwise;
// a longer message is refused with EMSGSIZE), within lgpio's own limit of
// 65,536 bytes a write.
#pragma once

#include <cstddef>

namespace epaper::detail {

inline constexpr std::size_t kSpidevDefaultBuffer = 4096;
inline constexpr std::size_t kLgpioLargestWrite = 65536;
inline constexpr const char* kSpidevBufferPath = "/sys/module/spidev/parameters/bufsiz";

// The size that `path` gives: a decimal number from 1 up, taken at most as
// lgpio's limit; spidev's default when the file cannot be read or holds
// anything else.
std::size_t spidev_buffer_size(const char* path = kSpidevBufferPath);

}  // namespace epaper::detail
