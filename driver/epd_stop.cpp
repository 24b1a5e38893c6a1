// The orderly stop on SIGINT, SIGTERM and SIGHUP (see epd_stop.h).
#include "epd_stop.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "2in13_epd.h"
#include "epd_link.h"

EpdPanelState epd_panel_state = EpdPanelState::NotInitialised;

namespace {

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

// The first signal received, 0 while none has been.
volatile std::sig_atomic_t stop_signal = 0;
// Set once the stop runs, so that its own traffic passes the safe points.
bool stopping = false;

// Records the first signal; a second one takes its default action, which ends
// the program at once (it is delivered when this handler returns).
extern "C" void record_stop_signal(int signal_number) {
    if (stop_signal != 0) {
        struct sigaction default_action{};
        default_action.sa_handler = SIG_DFL;
        sigemptyset(&default_action.sa_mask);
        sigaction(signal_number, &default_action, nullptr);
        raise(signal_number);
        return;
    }
    stop_signal = signal_number;
    EPD_Link_Stop_Asked();
}

[[noreturn]] void stop() {
    stopping = true;
    const bool put_to_sleep = epd_panel_state == EpdPanelState::Awake;
    if (put_to_sleep) {
        EPD_DeepSleep();
    }
    // The sleep command reached the panel only if the link that sent it was
    // set up (without the chip the data/command line is never driven).
    const bool reached_panel = EPD_Link_State().opened;
    EPD_GPIO_Exit();
    std::puts(put_to_sleep && reached_panel ? "interrupted: panel put to sleep" : "interrupted");
    std::exit(128 + stop_signal);
}

}  // namespace

void EPD_Stop_Init(void) {
    struct sigaction action{};
    action.sa_handler = record_stop_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;  // the run's own reads and writes go on undisturbed
    for (const int signal_number : kStopSignals) {
        struct sigaction before{};
        sigaction(signal_number, nullptr, &before);
        if (before.sa_handler != SIG_IGN) {
            sigaction(signal_number, &action, nullptr);
        }
    }
}

bool epd_stop_requested(void) { return stop_signal != 0; }

void EPD_Stop_Point(void) {
    if (stop_signal != 0 && !stopping) {
        stop();
    }
}
