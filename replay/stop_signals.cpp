// The replay's stop signals (stop_signals.h).
#include "stop_signals.h"

#include "file_size_signal.h"

namespace epd_replay {

namespace {

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

volatile std::sig_atomic_t noted_signal = 0;
struct sigaction before[3];

extern "C" void note_stop(int signal_number) {
    if (noted_signal == 0) {
        noted_signal = signal_number;
        return;
    }
    // A second signal: its default action, at once.
    struct sigaction default_action {};
    default_action.sa_handler = SIG_DFL;
    sigemptyset(&default_action.sa_mask);
    sigaction(signal_number, &default_action, nullptr);
    raise(signal_number);
}

}  // namespace

StopSignals::StopSignals() {
    noted_signal = 0;
    struct sigaction action {};
    action.sa_handler = note_stop;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: a read waiting for a pipe returns EINTR
    for (int i = 0; i < 3; ++i) {
        sigaction(kStopSignals[i], nullptr, &before[i]);
        if (before[i].sa_handler != SIG_IGN) sigaction(kStopSignals[i], &action, nullptr);
    }
    epd_host::turn_file_size_signal_into_error();
}

StopSignals::~StopSignals() {
    for (int i = 0; i < 3; ++i) sigaction(kStopSignals[i], &before[i], nullptr);
}

int StopSignals::noted() { return noted_signal; }

}  // namespace epd_replay
