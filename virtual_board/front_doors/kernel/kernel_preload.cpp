// The virtual board behind the kernel's GPIO and SPI interfaces, for any
// program started with this library in LD_PRELOAD: open, openat and their
// variants, close and ioctl are taken over for the board's device nodes
// (/dev/gpiochipN, /dev/spidevB.C) and /proc/cpuinfo; every other path and
// descriptor goes on to the C library untouched. Each emulated descriptor is
// a real one (onto /dev/null), so its number is the process's own. The
// program's own relative CLOCK_REALTIME sleeps are logged as `sleep MS`.
// EPD_VIRTUAL_BOARD picks the board played: pi4 (default), pi5 or
// pi5-no-chip4 (a Pi 5 without the /dev/gpiochip4 link).
#include <dlfcn.h>
#include <fcntl.h>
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

#include "board_adapter.h"
#include "cpuinfo.h"
#include "gpio_chip.h"
#include "spi_device.h"

namespace vkernel {

namespace {

enum class BoardKind { Pi4, Pi5, Pi5NoChip4 };

BoardKind board_kind() {
    static const BoardKind kind = [] {
        const char* text = std::getenv("EPD_VIRTUAL_BOARD");
        const std::string_view name = text ? text : "";
        if (name == "pi5") return BoardKind::Pi5;
        if (name == "pi5-no-chip4") return BoardKind::Pi5NoChip4;
        return BoardKind::Pi4;
    }();
    return kind;
}

void warn_unknown_board() {
    static bool warned = false;
    const char* text = std::getenv("EPD_VIRTUAL_BOARD");
    if (warned || !text || !*text) return;
    warned = true;
    const std::string_view name = text;
    if (name != "pi4" && name != "pi5" && name != "pi5-no-chip4")
        std::fprintf(stderr, "virtual board: unknown EPD_VIRTUAL_BOARD '%s'; playing pi4\n",
                     board::shown(text).c_str());
}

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
};

const Real& real() {
    static const Real functions;
    return functions;
}

// What a path names on the board.
struct Node {
    enum class Kind { None, Chip, Spi, Missing, CpuInfo } kind = Kind::None;
    int number = 0;  // the SPI chip select
};

bool all_digits(std::string_view text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

Node classify(const char* path) {
    if (!path) return {};
    const std::string_view p = path;
    if (p == "/proc/cpuinfo") return {Node::Kind::CpuInfo};
    if (p.starts_with("/dev/gpiochip") && all_digits(p.substr(13))) {
        const std::string_view number = p.substr(13);
        const bool chip4 = board_kind() == BoardKind::Pi5;
        if (number == "0" || (chip4 && number == "4")) return {Node::Kind::Chip};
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

// /proc/cpuinfo as the board played shows it, in a memory file.
int cpuinfo_fd(int flags) {
    const std::string_view text = board_kind() == BoardKind::Pi4 ? pi4_cpuinfo() : pi5_cpuinfo();
    const int fd = memfd_create("cpuinfo", (flags & O_CLOEXEC) ? MFD_CLOEXEC : 0);
    if (fd < 0) return -1;
    if (write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size()) || lseek(fd, 0, SEEK_SET) != 0) {
        real().close(fd);
        return -1;
    }
    return fd;
}

template <typename Open>
int open_path(const char* path, int flags, Open&& pass_through) {
    const Node node = classify(path);
    if (node.kind == Node::Kind::CpuInfo) {
        const int fd = cpuinfo_fd(flags);
        if (fd >= 0) return fd;
    }
    if (node.kind == Node::Kind::None || node.kind == Node::Kind::CpuInfo) {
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

bool main_thread() { return gettid() == getpid(); }

}  // namespace

}  // namespace vkernel

using namespace vkernel;

extern "C" {

int open(const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = mode_argument(flags, args);
    va_end(args);
    return open_path(path, flags, [&] { return real().open(path, flags, mode); });
}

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

FILE* fopen(const char* path, const char* mode) {
    if (classify(path).kind == Node::Kind::CpuInfo) {
        const int fd = cpuinfo_fd(O_CLOEXEC);
        if (fd >= 0) return fdopen(fd, "r");
    }
    return real().fopen(path, mode);
}

FILE* fopen64(const char* path, const char* mode) {
    if (classify(path).kind == Node::Kind::CpuInfo) {
        const int fd = cpuinfo_fd(O_CLOEXEC);
        if (fd >= 0) return fdopen(fd, "r");
    }
    return real().fopen64(path, mode);
}

int close(int fd) {
    if (maybe_emulated(fd)) {
        Kernel& k = kernel();
        std::lock_guard lock(k.mutex);
        k.close(fd);
    }
    return real().close(fd);
}

int ioctl(int fd, unsigned long request, ...) {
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

}  // extern "C"
