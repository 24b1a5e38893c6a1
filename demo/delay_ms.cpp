#include "delay_ms.h"

#include <unistd.h>

void delay_ms(std::int32_t ms) {
    // A negative count waits not at all (counting it down would take weeks and overflow).
    while (ms > 0) {
        usleep(1000);
        --ms;
    }
}
