// The CPU that libepaper's busy wait costs: one full refresh of a picture,
// the process's CPU time (user and system, from getrusage) against the wall
// time of the call, and how long the refresh's busy wait took against the
// panel's modelled refresh. Run it through busy_wait_bench.sh, which starts
// it on the real-lgpio build under the kernel front door with the panel's
// timing (EPD_VIRTUAL_TIMING=panel, EPD_VIRTUAL_DURATIONS=full=3000).
//   epaper_busy_bench auto|polling [REFRESH_MS]
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include <epaper/epaper.hpp>

namespace {

double cpu_seconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || (std::strcmp(argv[1], "auto") != 0 && std::strcmp(argv[1], "polling") != 0)) {
        std::fprintf(stderr, "usage: epaper_busy_bench auto|polling [REFRESH_MS]\n");
        return 2;
    }
    const double refresh_ms = argc > 2 ? std::stod(argv[2]) : 3000.0;
    epaper::PanelConfig config;
    config.busy_wait = std::strcmp(argv[1], "auto") == 0 ? epaper::BusyWait::Auto : epaper::BusyWait::Polling;
    try {
        epaper::Panel panel(config);
        epaper::Picture picture;
        epaper::Canvas(picture).text(10, 10, "busy wait", epaper::Font::Size24);
        const double cpu_before = cpu_seconds();
        const auto wall_before = std::chrono::steady_clock::now();
        panel.show(picture);
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_before).count();
        const double cpu = cpu_seconds() - cpu_before;
        const double wait_ms = static_cast<double>(panel.last_busy_wait().count()) / 1000.0;
        std::printf("wait %s: show %.1f ms wall, %.2f ms CPU (%.2f%%); refresh wait %.2f ms for a %.0f ms refresh (%+.2f ms)\n",
                    panel.waits_on_edges() ? "on edge events" : "polling once a millisecond", wall * 1000.0,
                    cpu * 1000.0, 100.0 * cpu / wall, wait_ms, refresh_ms, wait_ms - refresh_ms);
    } catch (const epaper::Error& error) {
        std::fprintf(stderr, "epaper_busy_bench: %s\n", error.what());
        return 1;
    }
    return 0;
}
