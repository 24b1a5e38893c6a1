// The orderly stop on SIGINT, SIGTERM and SIGHUP (see epd_stop.h).
#include "epd_stop.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "2in13_epd.h"
#include "epd_link.h"
#include "epd_stop_signals.h"

EpdPanelState epd_panel_state = EpdPanelState::NotInitialised;

namespace {

// The first signal received, 0 while none has been.
volatile std::sig_atomic_t stop_signal = 0;
// Set once the stop runs, so that its own traffic passes the safe points.
bool stopping = false;

// Records the first signal; a second one takes its default action, which ends
// the program at once (it is delivered when this handler returns).
extern "C" void record_stop_signal(int signal_number) {
    if (stop_signal != 0) {
        EPD_End_At_Once(signal_number);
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

void EPD_Stop_Init(void) { EPD_Install_Stop_Handler(record_stop_signal); }

bool epd_stop_requested(void) { return stop_signal != 0; }

void EPD_Stop_Point(void) {
    if (stop_signal != 0 && !stopping) {
        stop();
    }
}
