/*
 * Sorts a path into the kind of node the board answers for, and gives the text kinds a descriptor
 * to read. classify() works on the path's text alone and opens nothing; its kind is what
 * text_node() and text_node_fd() take. The texts come from played_board, and each open gets a
 * memory file of its own, so readers share no position.
 */
#include "device_nodes.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <string_view>

#include "played_board.h"
#include "real_calls.h"

namespace vkernel {

namespace {

bool all_digits(std::string_view text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// A text of the board played in a memory file: /proc/cpuinfo, or the device
// tree's model (a string with its terminating NUL, as the firmware gives it).
int text_fd(int flags, std::string_view text) {
    const int fd = memfd_create("cpuinfo", (flags & O_CLOEXEC) ? MFD_CLOEXEC : 0);
    if (fd < 0) return -1;
    // The write leaves the position at the end, so without the seek back the reader would get an
    // empty file. A short write counts as a failure.
    if (write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size()) || lseek(fd, 0, SEEK_SET) != 0) {
        real().close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

Node classify(const char* path) {
    if (!path) return {};
    const std::string_view p = path;
    if (p == "/proc/cpuinfo") return {Node::Kind::CpuInfo};
    if (p == "/proc/device-tree/model" || p == "/sys/firmware/devicetree/base/model") return {Node::Kind::DtModel};
    if (p == "/sys/module/spidev/parameters/bufsiz") return {Node::Kind::SpiBufsiz};
    // 13 is the length of "/dev/gpiochip". A name without a number, or with more than digits after
    // it, isn't taken as a chip and ends as None.
    if (p.starts_with("/dev/gpiochip") && all_digits(p.substr(13))) {
        const std::string_view number = p.substr(13);
        // Compared as text, so "00" is Missing. Chip 4 depends on the board being played.
        if (number == "0" || (number == "4" && played_board::chip_exists(4))) return {Node::Kind::Chip};
        return {Node::Kind::Missing};
    }
    if (p.starts_with("/dev/spidev")) {
        if (p == "/dev/spidev0.0") return {Node::Kind::Spi, 0};
        if (p == "/dev/spidev0.1") return {Node::Kind::Spi, 1};
        return {Node::Kind::Missing};
    }
    return {};
}

int text_node_fd(Node::Kind kind, int flags) {
    if (kind == Node::Kind::CpuInfo) return text_fd(flags, played_board::cpuinfo());
    if (kind == Node::Kind::DtModel) return text_fd(flags, played_board::device_tree_model());
    if (kind == Node::Kind::SpiBufsiz)
        return text_fd(flags, played_board::text_file("/sys/module/spidev/parameters/bufsiz"));
    return -1;
}

// Keep these kinds in step with text_node_fd(), which gives -1 for a kind it doesn't handle.
bool text_node(Node::Kind kind) {
    return kind == Node::Kind::CpuInfo || kind == Node::Kind::DtModel || kind == Node::Kind::SpiBufsiz;
}

}  // namespace vkernel
