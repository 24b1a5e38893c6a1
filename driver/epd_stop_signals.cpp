// The stop signals' handler set-up (epd_stop_signals.h).
#include "epd_stop_signals.h"

#include <csignal>

namespace {

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

}  // namespace

void EPD_Install_Stop_Handler(void (*handler)(int)) {
    struct sigaction action{};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal_number : kStopSignals) {
        // A null new action only reads the current one, so an ignored signal is noticed before
        // anything is replaced.
        struct sigaction before{};
        sigaction(signal_number, nullptr, &before);
        if (before.sa_handler != SIG_IGN) {
            sigaction(signal_number, &action, nullptr);
        }
    }
}

void EPD_End_At_Once(int signal_number) {
    struct sigaction default_action{};
    default_action.sa_handler = SIG_DFL;
    sigemptyset(&default_action.sa_mask);
    // The default must be back before the raise; the signal is blocked while its own handler runs,
    // so it stays pending until the return.
    sigaction(signal_number, &default_action, nullptr);
    raise(signal_number);
}
