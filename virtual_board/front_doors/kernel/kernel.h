// The emulated kernel: every descriptor of the board's (a GPIO chip, a line
// request, an spidev device) in one table, and each ioctl on one handed to
// the chip or the bus. Each emulated descriptor is a real one (onto
// /dev/null), so its number is the process's own.
#pragma once

#include <linux/gpio.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>

#include "device_nodes.h"
#include "gpio_chip.h"
#include "spi_device.h"

namespace vkernel {

// Descriptors below this number are marked in a lock-free table, so that
// close and ioctl on the program's own files never wait for the board.
inline constexpr int kMarkedFds = 4096;
extern std::array<std::atomic<bool>, kMarkedFds> g_marked;

// Whether `fd` may be the board's: true for any number past the table.
inline bool maybe_emulated(int fd) {
    return fd >= kMarkedFds || (fd >= 0 && g_marked[static_cast<std::size_t>(fd)].load(std::memory_order_acquire));
}

// Everything emulated, under one lock: lgpio's threads run beside the
// program's. A logged sleep of the program holds it too, so the board sees
// one call at a time.
class Kernel {
public:
    std::recursive_mutex mutex;

    bool emulated(int fd) const { return descriptors_.count(fd) != 0; }

    // A board node opened: its new descriptor, or -1 with errno set.
    int open_node(const char* path, const Node& node, int flags);
    void close(int fd);
    // A descriptor the program closed past this library may come back as a
    // new file: it is not the board's any more.
    void forget(int fd);
    int ioctl(int fd, unsigned long request, void* arg);

    // A line request with edge flags: its descriptor gives events.
    bool edge_descriptor(int fd);
    std::size_t sample_events(int fd) { return chip().sample_events(descriptors_.at(fd).id); }
    std::int64_t next_change_ns(int fd) { return chip().next_change_ns(descriptors_.at(fd).id); }
    std::size_t take_events(int fd, gpio_v2_line_event* events, std::size_t max);

private:
    struct Descriptor {
        enum class Kind { Chip, Lines, Spi } kind;
        int id = 0;  // Lines: the request; Spi: the chip select
    };

    void add(int fd, Descriptor descriptor);
    int placeholder(bool cloexec);
    GpioChip& chip();
    int chip_ioctl(unsigned long request, void* arg);
    int lines_ioctl(int id, unsigned long request, void* arg);

    std::map<int, Descriptor> descriptors_;
    std::optional<GpioChip> chip_;
    SpiBus spi_;
};

// The one kernel of the process.
Kernel& kernel();

}  // namespace vkernel
