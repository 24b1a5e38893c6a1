// The orderly stop of a program that drives the panel, on SIGINT, SIGTERM or
// SIGHUP.
//
// EPD_Stop_Init installs a handler that only records the signal. The run goes
// on to its next safe point, a command boundary: the driver checks before
// every command byte, between the data bytes of a RAM transfer (0x24, 0x26)
// and before a reset pulse; a command of fixed length is sent whole with its
// data, a busy wait runs to its end (bounded by the busy limit), and so no
// refresh is started after the signal. main checks after its own waits. At
// the safe point EPD_Stop_Point runs the stop and does not return:
//  - a panel that is awake and was initialised is put into deep sleep
//    (EPD_DeepSleep: 0x10 0x01 and its pause); one that is asleep or was never
//    initialised is sent nothing;
//  - the link is shut down as at the end of a run (EPD_GPIO_Exit);
//  - one line goes to standard output, "interrupted: panel put to sleep" (when
//    the sleep command was sent over a link that was set up) or
//    "interrupted", and the program exits with 128 + the signal number.
// A signal seen while a busy wait waits is said at once (EPD_Link_Stop_Asked).
// A second signal, before or during the stop, ends the program at once.
//
// A signal that was ignored when the program started (nohup, a background job
// of a shell without job control) stays ignored.
#pragma once

#include <cstdint>

// The panel as the driver leaves it, noted where the driver sends 0x12 (the
// panel starts afresh), 0x10 (deep sleep) and the reset pulse (which wakes a
// sleeping panel).
enum class EpdPanelState : std::uint8_t {
    NotInitialised,  // no 0x12 yet in this run
    Awake,
    Asleep,
};
extern EpdPanelState epd_panel_state;

// Installs the handler for SIGINT, SIGTERM and SIGHUP; the first thing main does.
void EPD_Stop_Init(void);

// Whether a signal has asked the run to stop.
bool epd_stop_requested(void);

// A safe point: if a signal has asked for the stop, runs it here (and does
// not return). The stop's own panel traffic passes the safe points it meets.
void EPD_Stop_Point(void);
