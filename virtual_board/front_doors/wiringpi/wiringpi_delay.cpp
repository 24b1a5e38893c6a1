// wiringPi's delay: a sleep of `howLong` milliseconds. Alone in its object
// file, so that a program defining its own delay() takes its place for every
// caller, as with the real library.
#include <wiringPi.h>

#include "board/board.h"

extern "C" void delay(unsigned int howLong) {
    vboard::board::call("delay(%u)", howLong);
    vboard::board::quiet_sleep_ms(howLong);
}
