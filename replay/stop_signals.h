// The replay's stop signals, for as long as a StopSignals lives: the first
// SIGINT, SIGTERM or SIGHUP is noted (a read waiting on a pipe returns, as
// the handler does not restart it) and the run stops at its next safe point,
// removing what it staged; a second one ends the program at once. A signal
// ignored at the start stays ignored. A file-size limit's SIGXFSZ is turned
// into the write error it stands for (EFBIG), as on the virtual board.
#pragma once

#include <csignal>

namespace epd_replay {

class StopSignals {
  public:
    StopSignals();
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // The first stop signal since the start, 0 if none.
    static int noted();
};

}  // namespace epd_replay
