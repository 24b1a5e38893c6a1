/*
 * Routes each call on a board descriptor to the GPIO chip or the SPI bus. open_node and the line
 * request ioctl obtain a /dev/null descriptor and add records it; ioctl then dispatches on the
 * recorded kind, and forget undoes the record. Results turn into the C library's form here, -1
 * with errno set. Nothing here takes the mutex, so callers must hold it.
 */
#include "kernel.h"

#include <fcntl.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "board_adapter.h"
#include "played_board.h"
#include "real_calls.h"

namespace vkernel {

// Mirrors descriptors_ for low numbers; add and forget must change both together. The release
// stores pair with the acquire load in maybe_emulated.
std::array<std::atomic<bool>, kMarkedFds> g_marked{};

namespace {

using played_board::board_kind;
using played_board::BoardKind;
using played_board::warn_unknown_board;

std::string hex(unsigned long value) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%lX", value);
    return text;
}

int fail(int error) {
    errno = error;
    return -1;
}

// Works on a copy and writes it back only on success, so a failed call leaves the program's struct
// unchanged. The operation returns 0 or an errno value.
template <typename T, typename F>
int with_struct(void* arg, F&& operation) {
    if (!arg) return fail(EFAULT);
    T value;
    std::memcpy(&value, arg, sizeof value);
    if (int error = operation(value)) return fail(error);
    std::memcpy(arg, &value, sizeof value);
    return 0;
}

}  // namespace

// Faults are checked before a descriptor is made, so a refused open leaks none. A missing device
// wins over a denied one.
int Kernel::open_node(const char* path, const Node& node, int flags) {
    board::call(std::string("open(\"") + path + "\")");
    warn_unknown_board();
    if (node.kind == Node::Kind::Missing) return fail(ENOENT);
    if (node.kind == Node::Kind::Chip && board::chip_open_fails()) return fail(ENOENT);
    if (node.kind == Node::Kind::Spi && board::spi_open_fails()) return fail(ENOENT);
    if (node.kind == Node::Kind::Chip && board::chip_denied()) return fail(EACCES);
    if (node.kind == Node::Kind::Spi && board::spi_denied()) return fail(EACCES);
    const int fd = placeholder(flags & O_CLOEXEC);
    if (fd < 0) return fd;
    if (node.kind == Node::Kind::Chip) {
        // Builds the chip on the first open, which fixes the lines it finds held.
        chip();
        add(fd, {Descriptor::Kind::Chip});
    } else {
        add(fd, {Descriptor::Kind::Spi, node.number});
    }
    return fd;
}

void Kernel::close(int fd) {
    if (!emulated(fd)) return;
    board::call("close(" + std::to_string(fd) + ")");
    forget(fd);
}

void Kernel::forget(int fd) {
    const auto found = descriptors_.find(fd);
    if (found == descriptors_.end()) return;
    // Only a line request has state to give back; closing the chip's descriptor leaves its
    // requests working.
    if (found->second.kind == Descriptor::Kind::Lines) chip().release(found->second.id);
    descriptors_.erase(found);
    if (fd < kMarkedFds) g_marked[static_cast<std::size_t>(fd)].store(false, std::memory_order_release);
}

int Kernel::ioctl(int fd, unsigned long request, void* arg) {
    board::call("ioctl(" + std::to_string(fd) + ", " + hex(request) + ")");
    // at() throws for an unknown number, so callers check emulated() first.
    const Descriptor descriptor = descriptors_.at(fd);
    switch (descriptor.kind) {
    case Descriptor::Kind::Chip: return chip_ioctl(request, arg);
    case Descriptor::Kind::Lines: return lines_ioctl(descriptor.id, request, arg);
    case Descriptor::Kind::Spi: {
        const long result = spi_.ioctl(descriptor.id, request, arg);
        // The bus reports errors as negative errno values: -22 becomes errno 22 and -1, while 0 or
        // more is returned as it is.
        return result < 0 ? fail(static_cast<int>(-result)) : static_cast<int>(result);
    }
    }
    return fail(EINVAL);
}

// Unknown numbers give false, which matters because maybe_emulated is true for any number from
// 4096 up.
bool Kernel::edge_descriptor(int fd) {
    const auto found = descriptors_.find(fd);
    return found != descriptors_.end() && found->second.kind == Descriptor::Kind::Lines &&
           chip().has_edges(found->second.id);
}

std::size_t Kernel::take_events(int fd, gpio_v2_line_event* events, std::size_t max) {
    board::call("read(" + std::to_string(fd) + ")");
    return chip().take_events(descriptors_.at(fd).id, events, max);
}

void Kernel::add(int fd, Descriptor descriptor) {
    descriptors_[fd] = descriptor;
    if (fd < kMarkedFds) g_marked[static_cast<std::size_t>(fd)].store(true, std::memory_order_release);
}

int Kernel::placeholder(bool cloexec) { return real().open("/dev/null", O_RDWR | (cloexec ? O_CLOEXEC : 0)); }

GpioChip& Kernel::chip() {
    // Any board kind other than Pi4 gets the Pi 5 layout.
    if (!chip_) chip_.emplace(board_kind() == BoardKind::Pi4 ? pi4_chip() : pi5_chip());
    return *chip_;
}

int Kernel::chip_ioctl(unsigned long request, void* arg) {
    switch (request) {
    case GPIO_GET_CHIPINFO_IOCTL:
        return with_struct<gpiochip_info>(arg, [&](gpiochip_info& info) { return chip().chip_info(info); });
    case GPIO_V2_GET_LINEINFO_IOCTL:
        return with_struct<gpio_v2_line_info>(arg, [&](gpio_v2_line_info& info) { return chip().line_info(info); });
    case GPIO_V2_GET_LINE_IOCTL:
        return with_struct<gpio_v2_line_request>(arg, [&](gpio_v2_line_request& req) {
            int id = 0;
            if (int error = chip().request_lines(req, id)) return error;
            const int fd = placeholder(true);
            if (fd < 0) {
                // Saved first, since release may overwrite errno.
                const int error = errno;
                chip().release(id);
                return error;
            }
            add(fd, {Descriptor::Kind::Lines, id});
            // The program learns the number when with_struct copies req back.
            req.fd = fd;
            return 0;
        });
    default: return fail(EINVAL);
    }
}

int Kernel::lines_ioctl(int id, unsigned long request, void* arg) {
    switch (request) {
    case GPIO_V2_LINE_GET_VALUES_IOCTL:
        return with_struct<gpio_v2_line_values>(
            arg, [&](gpio_v2_line_values& values) { return chip().get_values(id, values); });
    case GPIO_V2_LINE_SET_VALUES_IOCTL:
        return with_struct<gpio_v2_line_values>(
            arg, [&](gpio_v2_line_values& values) { return chip().set_values(id, values); });
    case GPIO_V2_LINE_SET_CONFIG_IOCTL:
        return with_struct<gpio_v2_line_config>(
            arg, [&](gpio_v2_line_config& config) { return chip().set_config(id, config); });
    default: return fail(EINVAL);
    }
}

Kernel& kernel() {
    static Kernel* instance = new Kernel;  // never destroyed: used up to the last close at exit
    return *instance;
}

}  // namespace vkernel
