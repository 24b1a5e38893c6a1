/*
 * Builds each line before taking the mutex, then writes and flushes it, so threads hold the lock
 * only for the output.
 */
#include "daemon_log.h"

#include <cstdio>

#include "terminal_text.h"

namespace epaperd {

void DaemonLog::line(const std::string& text) {
    const std::string out = "epaperd: " + epd_host::shown(text) + "\n";
    std::lock_guard lock(mutex_);
    std::fwrite(out.data(), 1, out.size(), stderr);
    std::fflush(stderr);
}

void DaemonLog::detail(const std::string& text) {
    if (verbose_) line(text);
}

}  // namespace epaperd
