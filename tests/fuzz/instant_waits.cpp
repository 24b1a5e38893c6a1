// The fuzz build's waits: delay() and delay_xms() return at once. Linked into
// the driver's fuzz target ahead of the link's archive, they take the place of
// its spin waits (link_wiringpi_waits.cpp), so an input's time goes to the
// driver's streams and the panel model rather than to counting.
#include <cstdint>

#include "epd_link.h"

extern "C" void delay(unsigned int) {}

void delay_xms(std::uint32_t) {}
