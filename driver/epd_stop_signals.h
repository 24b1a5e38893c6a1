// The stop signals' handler set-up, shared by the demos' orderly stop
// (epd_stop.cpp) and libepaper's stop_on_signals: SIGINT, SIGTERM and SIGHUP,
// a signal ignored when the program started (nohup, a background job) left
// ignored, and a second signal ending the program at once.
#pragma once

// Installs `handler` for each stop signal that was not ignored at start. The
// program's own reads and writes are restarted after it (SA_RESTART).
void EPD_Install_Stop_Handler(void (*handler)(int));
// For a handler that has already recorded a stop: gives `signal_number` its
// default action back and raises it, which ends the program once the handler
// returns. Async-signal-safe.
void EPD_End_At_Once(int signal_number);
