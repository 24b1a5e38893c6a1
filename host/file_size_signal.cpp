// SIGXFSZ into EFBIG (file_size_signal.h).
#include "file_size_signal.h"

#include <csignal>

namespace epd_host {

namespace {
extern "C" void file_size_signal(int) {}
}  // namespace

void turn_file_size_signal_into_error() {
    struct sigaction current {};
    // SA_SIGINFO is tested first, because sa_handler may share storage with sa_sigaction; a failed
    // query changes nothing.
    if (sigaction(SIGXFSZ, nullptr, &current) != 0 || (current.sa_flags & SA_SIGINFO) || current.sa_handler != SIG_DFL)
        return;
    struct sigaction action {};
    action.sa_handler = file_size_signal;
    sigemptyset(&action.sa_mask);
    // Restartable calls that the signal interrupts resume rather than fail with EINTR.
    action.sa_flags = SA_RESTART;
    sigaction(SIGXFSZ, &action, nullptr);
}

}  // namespace epd_host
