// spidev. A message's transfers keep chip select asserted from the first to
// the end of the message, except that a transfer with cs_change set ends
// its assertion (a new one starts with the next transfer). Each assertion
// reaches the board as one transfer, at the data/command level of that
// moment; with no tx_buf the bus clocks out zeros; rx_buf, when given, reads
// zeros (the panel sends nothing). What the panel's bus cannot carry is
// recorded as a violation, transfer by transfer: a clock above its 20 MHz
// write limit, a mode other than 0, words other than 8 bits. The bytes are
// delivered all the same. A message of more bytes than spidev's buffer
// (bufsiz, played_board::spi_buffer_size) is refused with EMSGSIZE.
#include "spi_device.h"

#include <linux/spi/spi.h>
#include <linux/spi/spidev.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "board_adapter.h"
#include "played_board.h"

namespace vkernel {

namespace {

constexpr std::uint32_t kPanelMaxHz = 20000000;
constexpr std::uint32_t kControllerMaxHz = 125000000;

template <typename T>
T get(void* arg) {
    T value;
    std::memcpy(&value, arg, sizeof value);
    return value;
}

template <typename T>
void put(void* arg, T value) {
    std::memcpy(arg, &value, sizeof value);
}

}  // namespace

long SpiBus::ioctl(int channel, unsigned long request, void* arg) {
    Settings& device = devices_[static_cast<std::size_t>(channel)];
    if (_IOC_TYPE(request) != SPI_IOC_MAGIC) return -ENOTTY;
    if (_IOC_NR(request) == 0 && _IOC_DIR(request) == _IOC_WRITE) return message(channel, request, arg);
    if (arg == nullptr) return -EFAULT;
    switch (request) {
    case SPI_IOC_RD_MODE: put<std::uint8_t>(arg, static_cast<std::uint8_t>(device.mode)); return 0;
    case SPI_IOC_RD_MODE32: put<std::uint32_t>(arg, device.mode); return 0;
    case SPI_IOC_RD_LSB_FIRST: put<std::uint8_t>(arg, (device.mode & SPI_LSB_FIRST) ? 1 : 0); return 0;
    case SPI_IOC_RD_BITS_PER_WORD: put<std::uint8_t>(arg, device.bits_per_word); return 0;
    case SPI_IOC_RD_MAX_SPEED_HZ: put<std::uint32_t>(arg, device.max_speed_hz); return 0;
    case SPI_IOC_WR_MODE: device.mode = get<std::uint8_t>(arg); return 0;
    case SPI_IOC_WR_MODE32: {
        const auto mode = get<std::uint32_t>(arg);
        if (mode & ~static_cast<std::uint32_t>(SPI_MODE_USER_MASK)) return -EINVAL;
        device.mode = mode;
        return 0;
    }
    case SPI_IOC_WR_LSB_FIRST:
        device.mode = get<std::uint8_t>(arg) ? (device.mode | SPI_LSB_FIRST) : (device.mode & ~SPI_LSB_FIRST);
        return 0;
    case SPI_IOC_WR_BITS_PER_WORD: {
        const auto bits = get<std::uint8_t>(arg);
        if (bits > 32) return -EINVAL;
        device.bits_per_word = bits ? bits : 8;
        return 0;
    }
    case SPI_IOC_WR_MAX_SPEED_HZ: {
        const auto hz = get<std::uint32_t>(arg);
        device.max_speed_hz = hz ? hz : kControllerMaxHz;
        return 0;
    }
    default: return -ENOTTY;
    }
}

long SpiBus::message(int channel, unsigned long request, void* arg) {
    const std::size_t size = _IOC_SIZE(request);
    if (size % sizeof(spi_ioc_transfer) != 0) return -EINVAL;
    const std::size_t count = size / sizeof(spi_ioc_transfer);
    if (count == 0) return 0;
    if (arg == nullptr) return -EFAULT;
    std::vector<spi_ioc_transfer> transfers(count);
    std::memcpy(transfers.data(), arg, size);

    std::uint64_t tx_total = 0, rx_total = 0;
    for (const spi_ioc_transfer& t : transfers) {
        tx_total += t.tx_buf ? t.len : 0;
        rx_total += t.rx_buf ? t.len : 0;
        if (t.bits_per_word > 32) return -EINVAL;
    }
    const std::uint64_t buffer = played_board::spi_buffer_size();  // spidev's bufsiz
    if (tx_total > buffer || rx_total > buffer) return -EMSGSIZE;

    const Settings& device = devices_[static_cast<std::size_t>(channel)];
    std::vector<std::uint8_t> asserted;  // bytes of the current chip-select assertion
    long total = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const spi_ioc_transfer& t = transfers[i];
        if (channel == 0) {
            const std::uint32_t hz = t.speed_hz ? t.speed_hz : device.max_speed_hz;
            const unsigned bits = t.bits_per_word ? t.bits_per_word : device.bits_per_word;
            const unsigned mode = device.mode & (SPI_CPOL | SPI_CPHA);
            if (hz > kPanelMaxHz)
                board::violation("SPI clock " + std::to_string(hz) + " Hz above the panel's 20000000");
            if (mode != 0) board::violation("SPI mode " + std::to_string(mode) + ", the panel reads mode 0");
            if (bits != 8) board::violation("SPI words of " + std::to_string(bits) + " bits, the panel reads 8");
        }
        const auto* tx = reinterpret_cast<const std::uint8_t*>(static_cast<std::uintptr_t>(t.tx_buf));
        if (tx)
            asserted.insert(asserted.end(), tx, tx + t.len);
        else
            asserted.insert(asserted.end(), t.len, 0);
        if (t.rx_buf) std::memset(reinterpret_cast<void*>(static_cast<std::uintptr_t>(t.rx_buf)), 0, t.len);
        total += t.len;
        const bool last = i + 1 == count;
        if ((t.cs_change || last) && !asserted.empty()) {
            board::spi_transfer(channel, asserted);
            asserted.clear();
        }
    }
    return total;
}

}  // namespace vkernel
