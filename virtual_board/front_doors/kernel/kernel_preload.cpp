// The virtual board behind the kernel's GPIO and SPI interfaces, for any
// program started with this library in LD_PRELOAD: open, openat and their
// variants, close and ioctl are taken over for the board's device nodes
// (/dev/gpiochipN, /dev/spidevB.C), /proc/cpuinfo and spidev's bufsiz;
// every other path and descriptor goes on to the C library untouched. A
// line request with edge flags also answers poll, ppoll and read with its
// edge events, sleeping until the board's busy line is due to fall. Each emulated descriptor is
// a real one (onto /dev/null), so its number is the process's own. The
// program's own relative CLOCK_REALTIME sleeps are logged as `sleep MS`.
// EPD_VIRTUAL_BOARD picks the board played: pi4 (default), pi5 or
// pi5-no-chip4 (a Pi 5 without the /dev/gpiochip4 link).
//
// Built with EPD_KERNEL_IN_PROCESS (the library vboard_kernel, see
// kernel_in_process.h), the same devices are reached in-process through
// vkernel_open, vkernel_close, vkernel_ioctl and vkernel_fopen instead, on
// the board that the program's stand-ins use; nothing is taken over then.
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <array>
#include <atomic>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>
#include <algorithm>

#include "board_adapter.h"
#include "gpio_chip.h"
#include "played_board.h"
#include "spi_device.h"

namespace vkernel {

namespace {

using played_board::board_kind;
using played_board::BoardKind;
using played_board::warn_unknown_board;

// The C library's own functions, found past this library.
template <typename F>
F next(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

using OpenFn = int (*)(const char*, int, ...);
using OpenatFn = int (*)(int, const char*, int, ...);
using CloseFn = int (*)(int);
using IoctlFn = int (*)(int, unsigned long, ...);
using SleepFn = int (*)(clockid_t, int, const timespec*, timespec*);
using FopenFn = FILE* (*)(const char*, const char*);
using PpollFn = int (*)(pollfd*, nfds_t, const timespec*, const sigset_t*);
using ReadFn = ssize_t (*)(int, void*, size_t);

struct Real {
    OpenFn open = next<OpenFn>("open");
    OpenFn open64 = next<OpenFn>("open64");
    OpenatFn openat = next<OpenatFn>("openat");
    OpenatFn openat64 = next<OpenatFn>("openat64");
    CloseFn close = next<CloseFn>("close");
    IoctlFn ioctl = next<IoctlFn>("ioctl");
    SleepFn clock_nanosleep = next<SleepFn>("clock_nanosleep");
    FopenFn fopen = next<FopenFn>("fopen");
    FopenFn fopen64 = next<FopenFn>("fopen64");
    PpollFn ppoll = next<PpollFn>("ppoll");
    ReadFn read = next<ReadFn>("read");
};

const Real& real() {
    static const Real functions;
    return functions;
}

// What a path names on the board.
struct Node {
    enum class Kind { None, Chip, Spi, Missing, CpuInfo, DtModel, SpiBufsiz } kind = Kind::None;
    int number = 0;  // the SPI chip select
};

bool all_digits(std::string_view text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

Node classify(const char* path) {
    if (!path) return {};
    const std::string_view p = path;
    if (p == "/proc/cpuinfo") return {Node::Kind::CpuInfo};
    if (p == "/proc/device-tree/model" || p == "/sys/firmware/devicetree/base/model") return {Node::Kind::DtModel};
    if (p == "/sys/module/spidev/parameters/bufsiz") return {Node::Kind::SpiBufsiz};
    if (p.starts_with("/dev/gpiochip") && all_digits(p.substr(13))) {
        const std::string_view number = p.substr(13);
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

struct Descriptor {
    enum class Kind { Chip, Lines, Spi } kind;
    int id = 0;  // Lines: the request; Spi: the chip select
};

// Descriptors below this number are marked in a lock-free table, so that
// close and ioctl on the program's own files never wait for the board.
constexpr int kMarkedFds = 4096;
std::array<std::atomic<bool>, kMarkedFds> g_marked{};

// Whether `fd` may be the board's: true for any number past the table.
bool maybe_emulated(int fd) {
    return fd >= kMarkedFds || (fd >= 0 && g_marked[static_cast<std::size_t>(fd)].load(std::memory_order_acquire));
}

std::string hex(unsigned long value) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%lX", value);
    return text;
}

// Everything emulated, under one lock: lgpio's threads run beside the
// program's. A logged sleep of the program holds it too, so the board sees
// one call at a time.
class Kernel {
public:
    std::recursive_mutex mutex;

    bool emulated(int fd) const { return descriptors_.count(fd) != 0; }

    int open_node(const char* path, const Node& node, int flags) {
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
            chip();
            add(fd, {Descriptor::Kind::Chip});
        } else {
            add(fd, {Descriptor::Kind::Spi, node.number});
        }
        return fd;
    }

    void close(int fd) {
        if (!emulated(fd)) return;
        board::call("close(" + std::to_string(fd) + ")");
        forget(fd);
    }

    // A descriptor the program closed past this library may come back as a
    // new file: it is not the board's any more.
    void forget(int fd) {
        const auto found = descriptors_.find(fd);
        if (found == descriptors_.end()) return;
        if (found->second.kind == Descriptor::Kind::Lines) chip().release(found->second.id);
        descriptors_.erase(found);
        if (fd < kMarkedFds) g_marked[static_cast<std::size_t>(fd)].store(false, std::memory_order_release);
    }

    int ioctl(int fd, unsigned long request, void* arg) {
        board::call("ioctl(" + std::to_string(fd) + ", " + hex(request) + ")");
        const Descriptor descriptor = descriptors_.at(fd);
        switch (descriptor.kind) {
        case Descriptor::Kind::Chip: return chip_ioctl(request, arg);
        case Descriptor::Kind::Lines: return lines_ioctl(descriptor.id, request, arg);
        case Descriptor::Kind::Spi: {
            const long result = spi_.ioctl(descriptor.id, request, arg);
            return result < 0 ? fail(static_cast<int>(-result)) : static_cast<int>(result);
        }
        }
        return fail(EINVAL);
    }

    // A line request with edge flags: its descriptor gives events.
    bool edge_descriptor(int fd) {
        const auto found = descriptors_.find(fd);
        return found != descriptors_.end() && found->second.kind == Descriptor::Kind::Lines &&
               chip().has_edges(found->second.id);
    }
    std::size_t sample_events(int fd) { return chip().sample_events(descriptors_.at(fd).id); }
    std::int64_t next_change_ns(int fd) { return chip().next_change_ns(descriptors_.at(fd).id); }
    std::size_t take_events(int fd, gpio_v2_line_event* events, std::size_t max) {
        board::call("read(" + std::to_string(fd) + ")");
        return chip().take_events(descriptors_.at(fd).id, events, max);
    }

private:
    void add(int fd, Descriptor descriptor) {
        descriptors_[fd] = descriptor;
        if (fd < kMarkedFds) g_marked[static_cast<std::size_t>(fd)].store(true, std::memory_order_release);
    }

    static int fail(int error) {
        errno = error;
        return -1;
    }

    int placeholder(bool cloexec) {
        return real().open("/dev/null", O_RDWR | (cloexec ? O_CLOEXEC : 0));
    }

    GpioChip& chip() {
        if (!chip_) chip_.emplace(board_kind() == BoardKind::Pi4 ? pi4_chip() : pi5_chip());
        return *chip_;
    }

    template <typename T, typename F>
    int with_struct(void* arg, F&& operation) {
        if (!arg) return fail(EFAULT);
        T value;
        std::memcpy(&value, arg, sizeof value);
        if (int error = operation(value)) return fail(error);
        std::memcpy(arg, &value, sizeof value);
        return 0;
    }

    int chip_ioctl(unsigned long request, void* arg) {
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
                    const int error = errno;
                    chip().release(id);
                    return error;
                }
                add(fd, {Descriptor::Kind::Lines, id});
                req.fd = fd;
                return 0;
            });
        default: return fail(EINVAL);
        }
    }

    int lines_ioctl(int id, unsigned long request, void* arg) {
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

    std::map<int, Descriptor> descriptors_;
    std::optional<GpioChip> chip_;
    SpiBus spi_;
};

Kernel& kernel() {
    static Kernel* instance = new Kernel;  // never destroyed: used up to the last close at exit
    return *instance;
}

// A text of the board played in a memory file: /proc/cpuinfo, or the device
// tree's model (a string with its terminating NUL, as the firmware gives it).
int text_fd(int flags, std::string_view text) {
    const int fd = memfd_create("cpuinfo", (flags & O_CLOEXEC) ? MFD_CLOEXEC : 0);
    if (fd < 0) return -1;
    if (write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size()) || lseek(fd, 0, SEEK_SET) != 0) {
        real().close(fd);
        return -1;
    }
    return fd;
}

// The memory file of a text node, or -1.
int text_node_fd(Node::Kind kind, int flags) {
    if (kind == Node::Kind::CpuInfo) return text_fd(flags, played_board::cpuinfo());
    if (kind == Node::Kind::DtModel) return text_fd(flags, played_board::device_tree_model());
    if (kind == Node::Kind::SpiBufsiz)
        return text_fd(flags, played_board::text_file("/sys/module/spidev/parameters/bufsiz"));
    return -1;
}

bool text_node(Node::Kind kind) {
    return kind == Node::Kind::CpuInfo || kind == Node::Kind::DtModel || kind == Node::Kind::SpiBufsiz;
}

template <typename Open>
int open_path(const char* path, int flags, Open&& pass_through) {
    const Node node = classify(path);
    if (text_node(node.kind)) {
        const int fd = text_node_fd(node.kind, flags);
        if (fd >= 0) return fd;
    }
    if (node.kind == Node::Kind::None || text_node(node.kind)) {
        const int fd = pass_through();
        if (maybe_emulated(fd)) {
            Kernel& k = kernel();
            std::lock_guard lock(k.mutex);
            k.forget(fd);
        }
        return fd;
    }
    Kernel& k = kernel();
    std::lock_guard lock(k.mutex);
    return k.open_node(path, node, flags);
}

mode_t mode_argument(int flags, va_list args) {
    return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? static_cast<mode_t>(va_arg(args, int)) : 0;
}

[[maybe_unused]] bool main_thread() { return gettid() == getpid(); }

std::int64_t monotonic_ns() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

bool any_edge_descriptor(const pollfd* fds, nfds_t count) {
    bool any = false;
    for (nfds_t i = 0; i < count && !any; ++i) {
        if (!maybe_emulated(fds[i].fd)) continue;
        Kernel& k = kernel();
        std::lock_guard lock(k.mutex);
        any = k.edge_descriptor(fds[i].fd);
    }
    return any;
}

// ppoll over descriptors some of which give edge events. Each round samples
// the edge lines and asks the other descriptors without waiting; with
// nothing ready it sleeps (in the real ppoll, on the other descriptors, with
// the caller's signal mask) until the board's busy line is due to fall, or
// the timeout. With counted busy reads the line may fall at the next sample,
// so a round follows at once.
int edge_ppoll(pollfd* fds, nfds_t count, const timespec* timeout, const sigset_t* mask) {
    const bool bounded = timeout != nullptr;
    const std::int64_t deadline =
        bounded ? monotonic_ns() + static_cast<std::int64_t>(timeout->tv_sec) * 1000000000 + timeout->tv_nsec : 0;
    std::vector<pollfd> others;
    std::vector<nfds_t> other_index;
    for (;;) {
        int ready = 0;
        std::int64_t change_in = -1;
        others.clear();
        other_index.clear();
        {
            Kernel& k = kernel();
            std::lock_guard lock(k.mutex);
            for (nfds_t i = 0; i < count; ++i) {
                fds[i].revents = 0;
                if (maybe_emulated(fds[i].fd) && k.edge_descriptor(fds[i].fd)) {
                    if (k.sample_events(fds[i].fd) > 0 && (fds[i].events & (POLLIN | POLLRDNORM))) {
                        fds[i].revents = static_cast<short>(fds[i].events & (POLLIN | POLLRDNORM));
                        ++ready;
                    }
                    const std::int64_t in = k.next_change_ns(fds[i].fd);
                    if (in >= 0 && (change_in < 0 || in < change_in)) change_in = in;
                } else {
                    others.push_back(fds[i]);
                    other_index.push_back(i);
                }
            }
        }
        if (!others.empty()) {
            const timespec now{0, 0};
            const int rc = real().ppoll(others.data(), others.size(), &now, mask);
            if (rc < 0) return rc;
            for (std::size_t j = 0; j < others.size(); ++j) {
                fds[other_index[j]].revents = others[j].revents;
                if (others[j].revents) ++ready;
            }
        }
        if (ready > 0) return ready;
        std::int64_t pause = change_in;
        if (bounded) {
            const std::int64_t left = deadline - monotonic_ns();
            if (left <= 0) return 0;
            if (pause < 0 || pause > left) pause = left;
        }
        if (pause == 0) continue;
        // Where a kernel would be woken by the edge's interrupt, this sleep
        // ends on its timeout. A poll's timeout may run late by a thousandth
        // of its length (3 ms of 3 s), a plain sleep's by 50 us: with no
        // other descriptors the sleep is clock_nanosleep (under the caller's
        // mask). The last millisecond, where the board's clock may still be
        // catching up with the wall clock, goes in steps of 100 us.
        if (change_in > 0 && pause == change_in) pause = pause > 2000000 ? pause - 1000000 : std::min<std::int64_t>(pause, 100000);
        timespec wait{static_cast<time_t>(pause / 1000000000), static_cast<long>(pause % 1000000000)};
        if (others.empty() && pause >= 0) {
            sigset_t before;
            if (mask) pthread_sigmask(SIG_SETMASK, mask, &before);
            const int slept = real().clock_nanosleep(CLOCK_MONOTONIC, 0, &wait, nullptr);
            if (mask) pthread_sigmask(SIG_SETMASK, &before, nullptr);
            if (slept == EINTR) {
                errno = EINTR;
                return -1;
            }
            continue;
        }
        const int rc = real().ppoll(others.data(), others.size(), pause < 0 ? nullptr : &wait, mask);
        if (rc < 0) return rc;
    }
}

}  // namespace

}  // namespace vkernel

using namespace vkernel;

#ifdef EPD_KERNEL_IN_PROCESS
#define EPD_KERNEL_ENTRY(name) vkernel_##name
#else
#define EPD_KERNEL_ENTRY(name) name
#endif

extern "C" {

int EPD_KERNEL_ENTRY(open)(const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = mode_argument(flags, args);
    va_end(args);
    return open_path(path, flags, [&] { return real().open(path, flags, mode); });
}

#ifndef EPD_KERNEL_IN_PROCESS
int open64(const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = mode_argument(flags, args);
    va_end(args);
    return open_path(path, flags, [&] { return real().open64(path, flags, mode); });
}

int __open_2(const char* path, int flags) {
    return open_path(path, flags, [&] { return real().open(path, flags); });
}

int __open64_2(const char* path, int flags) {
    return open_path(path, flags, [&] { return real().open64(path, flags); });
}

// openat with a relative path and a directory other than the current one
// goes on untouched: the board's nodes are named by absolute paths.
int openat(int dirfd, const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = mode_argument(flags, args);
    va_end(args);
    return open_path(path, flags, [&] { return real().openat(dirfd, path, flags, mode); });
}

int openat64(int dirfd, const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = mode_argument(flags, args);
    va_end(args);
    return open_path(path, flags, [&] { return real().openat64(dirfd, path, flags, mode); });
}

int __openat_2(int dirfd, const char* path, int flags) {
    return open_path(path, flags, [&] { return real().openat(dirfd, path, flags); });
}

int __openat64_2(int dirfd, const char* path, int flags) {
    return open_path(path, flags, [&] { return real().openat64(dirfd, path, flags); });
}

FILE* fopen64(const char* path, const char* mode) {
    const Node::Kind kind = classify(path).kind;
    if (text_node(kind)) {
        const int fd = text_node_fd(kind, O_CLOEXEC);
        if (fd >= 0) return fdopen(fd, "r");
    }
    return real().fopen64(path, mode);
}
#endif

FILE* EPD_KERNEL_ENTRY(fopen)(const char* path, const char* mode) {
    const Node::Kind kind = classify(path).kind;
    if (text_node(kind)) {
        const int fd = text_node_fd(kind, O_CLOEXEC);
        if (fd >= 0) return fdopen(fd, "r");
    }
    return real().fopen(path, mode);
}

int EPD_KERNEL_ENTRY(close)(int fd) {
    if (maybe_emulated(fd)) {
        Kernel& k = kernel();
        std::lock_guard lock(k.mutex);
        k.close(fd);
    }
    return real().close(fd);
}

int EPD_KERNEL_ENTRY(ioctl)(int fd, unsigned long request, ...) {
    va_list args;
    va_start(args, request);
    void* arg = va_arg(args, void*);
    va_end(args);
    if (maybe_emulated(fd)) {
        Kernel& k = kernel();
        std::lock_guard lock(k.mutex);
        if (k.emulated(fd)) return k.ioctl(fd, request, arg);
    }
    return real().ioctl(fd, request, arg);
}

int EPD_KERNEL_ENTRY(ppoll)(pollfd* fds, nfds_t count, const timespec* timeout, const sigset_t* mask) {
    if (!any_edge_descriptor(fds, count)) return real().ppoll(fds, count, timeout, mask);
    return edge_ppoll(fds, count, timeout, mask);
}

#ifndef EPD_KERNEL_IN_PROCESS
int __ppoll_chk(pollfd* fds, nfds_t count, const timespec* timeout, const sigset_t* mask, size_t) {
    return ppoll(fds, count, timeout, mask);
}
#endif

int EPD_KERNEL_ENTRY(poll)(pollfd* fds, nfds_t count, int timeout_ms) {
    const timespec timeout{timeout_ms / 1000, static_cast<long>(timeout_ms % 1000) * 1000000};
    return EPD_KERNEL_ENTRY(ppoll)(fds, count, timeout_ms < 0 ? nullptr : &timeout, nullptr);
}

#ifndef EPD_KERNEL_IN_PROCESS
int __poll_chk(pollfd* fds, nfds_t count, int timeout_ms, size_t) { return poll(fds, count, timeout_ms); }
#endif

// A read of an edge request's descriptor takes whole events, waiting for the
// first as the kernel does (the descriptor is never non-blocking here).
ssize_t EPD_KERNEL_ENTRY(read)(int fd, void* buffer, size_t size) {
    if (maybe_emulated(fd)) {
        Kernel& k = kernel();
        std::unique_lock lock(k.mutex);
        if (k.edge_descriptor(fd)) {
            if (size < sizeof(gpio_v2_line_event)) {
                errno = EINVAL;
                return -1;
            }
            lock.unlock();
            pollfd wait{fd, POLLIN, 0};
            if (EPD_KERNEL_ENTRY(ppoll)(&wait, 1, nullptr, nullptr) < 0) return -1;
            lock.lock();
            gpio_v2_line_event events[16];
            const std::size_t taken =
                k.take_events(fd, events, std::min<std::size_t>(16, size / sizeof(gpio_v2_line_event)));
            std::memcpy(buffer, events, taken * sizeof(gpio_v2_line_event));
            return static_cast<ssize_t>(taken * sizeof(gpio_v2_line_event));
        }
    }
    return real().read(fd, buffer, size);
}

#ifndef EPD_KERNEL_IN_PROCESS
ssize_t __read_chk(int fd, void* buffer, size_t size, size_t) { return read(fd, buffer, size); }
#endif

#ifndef EPD_KERNEL_IN_PROCESS
int clock_nanosleep(clockid_t clock, int flags, const timespec* request, timespec* remain) {
    const bool logged = clock == CLOCK_REALTIME && flags == 0 && request && request->tv_nsec >= 0 &&
                        request->tv_nsec < 1000000000 && request->tv_sec >= 0 && main_thread() && board::started();
    if (!logged) return real().clock_nanosleep(clock, flags, request, remain);
    // The whole sleep, resumed after any interruption, so that a caller that
    // repeats an interrupted sleep logs it once.
    const double seconds = static_cast<double>(request->tv_sec) + static_cast<double>(request->tv_nsec) / 1e9;
    Kernel& k = kernel();
    std::lock_guard lock(k.mutex);
    board::call("clock_nanosleep(CLOCK_REALTIME, " + std::to_string(seconds) + ")");
    board::logged_sleep(seconds);
    if (remain) *remain = {};
    return 0;
}
#endif

}  // extern "C"
