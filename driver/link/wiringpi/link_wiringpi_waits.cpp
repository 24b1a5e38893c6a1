// The spin waits of epaper_demo_wiringpi's link. delay(), with C linkage,
// takes the place of wiringPi's own delay (a millisecond sleep) for every
// caller in the program, the library's included.
//
// They sit in an object of their own, so that a build which defines both
// functions itself (the driver's fuzz target, whose waits return at once)
// takes them instead, the way the virtual board takes the library's place.
#include "epd_link.h"
#include "link_waits.h"

extern "C" void delay(unsigned int units) { epd_wait::spin(units); }

void delay_xms(std::uint32_t units) { delay(units); }
