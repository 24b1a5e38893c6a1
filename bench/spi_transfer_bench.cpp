// What libepaper's refreshes cost the host in system calls and CPU on the
// real lgpio: the ioctls of each call (SPI messages, GPIO line writes, the
// rest), counted by this program's own ioctl, which lgpio and libepaper call
// in place of the C library's and which hands each on; and the process's CPU
// time (user and system, getrusage) of the call. Run it through
// spi_transfer_bench.sh, which starts it under the kernel front door; there
// the "kernel" is the front door in this process, so the CPU time includes
// the virtual board's own work for each byte and refresh (the model,
// wire.log, the glass's PNG), the same however the bytes are grouped.
//   epaper_transfer_bench [REPEAT]   (default 20)
#include <dlfcn.h>
#include <linux/gpio.h>
#include <linux/spi/spidev.h>
#include <sys/ioctl.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <epaper/epaper.hpp>

namespace {

struct Counts {
    long spi = 0, gpio_writes = 0, other = 0;
    long total() const { return spi + gpio_writes + other; }
};
Counts g_counts;

double cpu_ms() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

epaper::Picture picture(int step, bool red) {
    epaper::Picture picture;
    epaper::Canvas canvas(picture);
    canvas.rectangle(5 + step * 7 % 150, 5, 90 + step * 7 % 150, 60, epaper::Ink::Black, true);
    canvas.text(10, 80, "transfers " + std::to_string(step), epaper::Font::Size24);
    if (red) canvas.rectangle(200, 10, 240, 50, epaper::Ink::Red, true);
    return picture;
}

// Runs `call` `repeat` times after `before` (not measured) and prints the
// ioctls of one call and its CPU time: the median, min and max.
void measure(const char* name, int repeat, const std::function<void(int)>& before, const std::function<void(int)>& call) {
    std::vector<double> cpu;
    Counts counts;
    for (int i = 0; i < repeat; ++i) {
        before(i);
        g_counts = {};
        const double start = cpu_ms();
        call(i);
        cpu.push_back(cpu_ms() - start);
        counts = g_counts;
    }
    std::sort(cpu.begin(), cpu.end());
    std::printf("%-34s %6ld ioctls (%5ld SPI messages, %5ld GPIO writes, %3ld other); CPU %.2f ms (%.2f to %.2f), %d runs\n",
                name, counts.total(), counts.spi, counts.gpio_writes, counts.other, cpu[cpu.size() / 2], cpu.front(),
                cpu.back(), repeat);
}

}  // namespace

extern "C" int ioctl(int fd, unsigned long request, ...) {
    using IoctlFn = int (*)(int, unsigned long, ...);
    static const auto next = reinterpret_cast<IoctlFn>(dlsym(RTLD_NEXT, "ioctl"));
    va_list args;
    va_start(args, request);
    void* arg = va_arg(args, void*);
    va_end(args);
    if (_IOC_TYPE(request) == SPI_IOC_MAGIC && _IOC_NR(request) == 0)
        ++g_counts.spi;
    else if (request == GPIO_V2_LINE_SET_VALUES_IOCTL)
        ++g_counts.gpio_writes;
    else
        ++g_counts.other;
    return next(fd, request, arg);
}

int main(int argc, char** argv) {
    const int repeat = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    try {
        epaper::PanelConfig config;
        config.full_refresh_every = 1000;
        epaper::Panel panel(config);
        const auto nothing = [](int) {};
        measure("full refresh (show, three inks)", repeat, nothing, [&](int i) { panel.show(picture(i, true)); });
        measure("partial refresh (whole picture)", repeat, [&](int i) { if (i == 0) panel.show_base(picture(0, false)); },
                [&](int i) { panel.show_partial(picture(i + 1, false)); });
        measure("partial refresh (120 x 60 window)", repeat, nothing,
                [&](int i) { panel.show_partial(picture(i + 2, false), epaper::Window{0, 0, 120, 60}); });
    } catch (const epaper::Error& error) {
        std::fprintf(stderr, "epaper_transfer_bench: %s\n", error.what());
        return 1;
    }
    return 0;
}
