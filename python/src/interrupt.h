// Ctrl-C during a panel call made without the GIL.
#pragma once

#include <atomic>

namespace epaper_python {

// While it lives, a SIGINT calls epaper::request_stop() instead of Python's
// handler (which would only set a flag for the main thread, blocked in C++
// until the call ends). Installed only in the main thread and only while
// Python's own default handler is the one in place, so a script's own SIGINT
// handling, or its choice to ignore the signal, is left alone. Made with the
// GIL held; the call then runs without it.
class SigintStop {
public:
    SigintStop();
    ~SigintStop();
    SigintStop(const SigintStop&) = delete;
    SigintStop& operator=(const SigintStop&) = delete;

    // Whether a SIGINT came while it was installed. Then the stop request is
    // cleared and KeyboardInterrupt is what the call raises (call with the GIL).
    bool interrupted() const noexcept;
    // Puts Python's handler back; the destructor does it too.
    void restore() noexcept;

private:
    bool installed_ = false;  // until restored
    bool watched_ = false;    // installed at all
};

}  // namespace epaper_python
