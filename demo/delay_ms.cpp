#include "delay_ms.h"

#include <unistd.h>

#include "epd_stop.h"

void delay_ms(std::int32_t ms) {
    // A negative count waits not at all (counting it down would take weeks and overflow).
    // A signal that asks for the stop ends the wait early; main's next safe
    // point then stops the run.
    while (ms > 0 && !epd_stop_requested()) {
        usleep(1000);
        --ms;
    }
}
