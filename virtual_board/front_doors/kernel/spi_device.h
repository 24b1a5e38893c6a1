// The SPI0 bus's spidev devices (chip select 0 and 1), as the kernel's
// spidev uAPI presents them: the mode, bit order, word size and speed
// settings, and SPI_IOC_MESSAGE(n). Chip select 0 is the panel's.
#pragma once

#include <array>
#include <cstdint>

namespace vkernel {

class SpiBus {
public:
    // An ioctl on the device of chip select `channel`: its result (for a
    // message, the bytes transferred), or -errno.
    long ioctl(int channel, unsigned long request, void* arg);

private:
    struct Settings {
        std::uint32_t mode = 0;
        std::uint8_t bits_per_word = 8;
        std::uint32_t max_speed_hz = 125000000;  // the device tree's limit for spidev
    };
    long message(int channel, unsigned long request, void* arg);

    std::array<Settings, 2> devices_{};
};

}  // namespace vkernel
