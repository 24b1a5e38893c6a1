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
//
// The board's paths are in device_nodes.h, its descriptors and their ioctls
// in kernel.h, the edge events' poll in edge_poll.h; this file holds the
// calls taken over.
#include <fcntl.h>
#include <poll.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "board_adapter.h"
#include "device_nodes.h"
#include "edge_poll.h"
#include "kernel.h"
#include "real_calls.h"

namespace vkernel {

namespace {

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
