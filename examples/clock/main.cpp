// epaper_clock: the time in large digits and the date, a partial refresh of
// the digits each minute and a full refresh each hour. Ctrl-C (or SIGTERM,
// SIGHUP) ends it after the refresh in progress, with the panel asleep.
//
//   epaper_clock                          the system's local time, until stopped
//   epaper_clock --start 2026-12-26T09:59 --minutes 61
//                                         a modelled clock from that minute, one
//                                         minute a step without waiting, for tests
#include <signal.h>
#include <time.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include <epaper/epaper.hpp>

#include "clock_face.hpp"

namespace {

struct Options {
    bool version = false;
    bool modelled = false;
    std::tm start{};
    long minutes = -1;  // -1: until stopped
};

bool parse(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--version" && argc == 2) {
            options.version = true;
        } else if (arg == "--start" && i + 1 < argc) {
            options.modelled = true;
            if (!strptime(argv[++i], "%Y-%m-%dT%H:%M", &options.start)) return false;
            options.start.tm_isdst = -1;
        } else if (arg == "--minutes" && i + 1 < argc) {
            char* end = nullptr;
            options.minutes = std::strtol(argv[++i], &end, 10);
            if (*end != '\0' || options.minutes < 1) return false;
        } else {
            return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!parse(argc, argv, options)) {
        std::fprintf(stderr, "usage: epaper_clock [--start YYYY-MM-DDTHH:MM] [--minutes N] | --version\n");
        return 2;
    }
    if (options.version) {
        std::puts("epaper_clock " EPAPER_VERSION_STRING);
        return 0;
    }
    // The stop signals wait in the mask until the clock waits for its next
    // minute, so a refresh is never cut short.
    sigset_t stops;
    sigemptyset(&stops);
    for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&stops, signal_number);
    sigprocmask(SIG_BLOCK, &stops, nullptr);

    std::time_t now = options.modelled ? std::mktime(&options.start) : std::time(nullptr);
    int stopped_by = 0;
    try {
        epaper::PanelConfig config;
        config.full_refresh_every = 60;  // the hour's full refresh comes first
        epaper::Panel panel(config);
        bool first = true;
        for (long shown = 0; options.minutes < 0 || shown < options.minutes; ++shown) {
            std::tm local{};
            localtime_r(&now, &local);
            const epaper::Picture picture = clock_face::draw(local);
            if (first || local.tm_min == 0) panel.show_base(picture);
            else panel.show_partial(picture, clock_face::kDigits);
            std::printf("%02d:%02d %s\n", local.tm_hour, local.tm_min, first || local.tm_min == 0 ? "full" : "partial");
            std::fflush(stdout);
            first = false;
            if (options.modelled) {
                now += 60;
                timespec poll{0, 0};
                if (const int s = sigtimedwait(&stops, nullptr, &poll); s > 0) stopped_by = s;
            } else {
                // Until the next whole minute, or a stop signal.
                const std::time_t next = (std::time(nullptr) / 60 + 1) * 60;
                timespec wait{next - std::time(nullptr), 0};
                if (wait.tv_sec < 0) wait.tv_sec = 0;
                if (const int s = sigtimedwait(&stops, nullptr, &wait); s > 0) stopped_by = s;
                now = std::time(nullptr);
            }
            if (stopped_by != 0) break;
        }
    } catch (const epaper::Error& error) {
        std::fprintf(stderr, "epaper_clock: %s (%s)\n", error.what(), epaper::kind_name(error.kind()));
        return 1;
    }
    // The panel's destructor has put it to sleep.
    if (stopped_by != 0) {
        std::printf("stopped: panel asleep\n");
        return 128 + stopped_by;
    }
    return 0;
}
