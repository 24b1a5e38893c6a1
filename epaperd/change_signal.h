// A counter of changes that readers wait on (the server-sent events): the
// worker bumps it on every change of the state or the glass; a reader sleeps
// on the condition variable until it moves past what it saw, its keep-alive
// time passes, or the daemon closes. Nothing polls.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace epaperd {

class ChangeSignal {
public:
    void bump() {
        {
            std::lock_guard lock(mutex_);
            ++version_;
        }
        changed_.notify_all();
    }
    void close() {
        {
            std::lock_guard lock(mutex_);
            closed_ = true;
        }
        changed_.notify_all();
    }
    std::uint64_t version() const {
        std::lock_guard lock(mutex_);
        return version_;
    }
    bool closed() const {
        std::lock_guard lock(mutex_);
        return closed_;
    }
    // Waits until the version is past `seen`, `timeout` passes or the signal
    // closes; returns the version then.
    std::uint64_t wait_past(std::uint64_t seen, std::chrono::milliseconds timeout) {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, timeout, [&] { return closed_ || version_ != seen; });
        return version_;
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::uint64_t version_ = 0;
    bool closed_ = false;
};

}  // namespace epaperd
