// The GPIO chip epaper_demo_lgpio opens, found without lgpio, so that a
// program that only needs to know it (epaper_doctor) links nothing more.
#pragma once

// The GPIO chip the programs open: 4 on a Raspberry Pi 5 (a line of
// /proc/cpuinfo names a "Pi 5"), 0 on other boards; -1 when the test cannot
// run or a signal ends its pipeline before it answers. Says nothing.
int Lgpio_chip_number(void);
