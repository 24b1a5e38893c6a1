// wiringPi's delay: a sleep of `howLong` milliseconds. Alone in its object
// file, so that a program defining its own delay() takes its place for every
// caller, as with the real library.
#include <wiringPi.h>

#include <chrono>
#include <thread>

#include "board_state.h"

extern "C" void delay(unsigned int howLong) {
    vboard::detail::Board& b = vboard::detail::enter();
    vboard::detail::record_call(b, "delay(%u)", howLong);
    std::this_thread::sleep_for(std::chrono::milliseconds(howLong));
}
