// The millisecond wait of the lgpio program's main.
#pragma once

#include <cstdint>

// `ms` calls of usleep(1000): at least `ms` milliseconds.
void delay_ms(std::int32_t ms);
