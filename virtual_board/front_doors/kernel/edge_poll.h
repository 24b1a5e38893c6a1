// poll and ppoll over descriptors some of which are line requests with edge
// flags: their events come from the board, the other descriptors' from the
// C library.
#pragma once

#include <poll.h>

#include <csignal>
#include <ctime>
#include <mutex>

#include "kernel.h"

namespace vkernel {

// Whether any of the descriptors is an edge request's. Inline: the C
// library declares ppoll's descriptors write-only, and a call out of line
// that reads them would be taken for a read of memory not yet written.
inline bool any_edge_descriptor(const pollfd* fds, nfds_t count) {
    bool any = false;
    for (nfds_t i = 0; i < count && !any; ++i) {
        if (!maybe_emulated(fds[i].fd)) continue;
        Kernel& k = kernel();
        std::lock_guard lock(k.mutex);
        any = k.edge_descriptor(fds[i].fd);
    }
    return any;
}

// ppoll over descriptors some of which give edge events, as the kernel's:
// the number ready, 0 at the timeout, -1 with errno set.
int edge_ppoll(pollfd* fds, nfds_t count, const timespec* timeout, const sigset_t* mask);

}  // namespace vkernel
