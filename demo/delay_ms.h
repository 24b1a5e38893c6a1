// The millisecond wait of the lgpio program's main.
#pragma once

#include <cstdint>

// `ms` calls of usleep(1000): at least `ms` milliseconds, unless a signal
// asks for the orderly stop (epd_stop.h).
void delay_ms(std::int32_t ms);
