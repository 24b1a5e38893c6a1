// epaperd's log: one line each to standard error, whole lines from any
// thread, their control characters escaped (they carry file names).
#pragma once

#include <mutex>
#include <string>

namespace epaperd {

class DaemonLog {
public:
    explicit DaemonLog(bool verbose = false) : verbose_(verbose) {}
    void line(const std::string& text);
    // Only with --verbose: one line a request.
    void detail(const std::string& text);
    bool verbose() const noexcept { return verbose_; }

private:
    std::mutex mutex_;
    bool verbose_;
};

}  // namespace epaperd
