#include "edge_poll.h"

#include <pthread.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <mutex>
#include <vector>

#include "kernel.h"
#include "real_calls.h"

namespace vkernel {

namespace {

std::int64_t monotonic_ns() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

}  // namespace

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

}  // namespace vkernel
