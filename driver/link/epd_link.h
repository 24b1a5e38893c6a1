// The panel link contract: what the panel driver and main need of the board.
//
// Each program links exactly one link that defines these functions, chosen by
// the build: lgpio/ (link_lgpio.cpp with the board module kv_lgpio) for
// epaper_demo_lgpio, wiringpi/ (link_wiringpi.cpp) for epaper_demo_wiringpi.
// The driver and main call nothing else of the link.
#pragma once

#include <cstdint>

// Opens the GPIO lines and the SPI device; called once, before anything else.
void EPD_GPIO_Init(void);

// What the link knows of itself: whether set-up opened the GPIO chip (or set
// the library up) and the SPI device, and whether a busy wait has run out, so
// the panel is taken as not responding. Before set-up nothing is open.
struct EpdLinkState {
    bool opened;
    bool busy_timed_out;
};
EpdLinkState EPD_Link_State(void);

// One command byte (data/command line low) or data byte (line high). The
// demos' links send each as its own one-byte SPI transfer; libepaper's link
// (libepaper/src/link.cpp) sends a command's data bytes together.
void Epaper_Write_Command(std::uint8_t command);
void Epaper_Write_Data(std::uint8_t data);

// Returns once a read of the busy line gives 0 (or the run has given up on a
// panel that never answers, see link_waits.h). On a link whose busy line was
// never set up (the lgpio link without its GPIO chip) it gives up at once.
void Epaper_READBUSY(void);

// Tells the link that a signal has asked the run to stop; called from the
// signal handler, so it only sets a flag. A busy wait that is running, or the
// next one that has to wait, says once on standard output that the stop waits
// for the panel's refresh to end (link_waits.h).
void EPD_Link_Stop_Asked(void);

// Drives the panel's reset line EPD_RST_PIN to `level` (0 or 1).
void EPD_RST_Write(std::uint8_t level);

// The spin wait: `units` times a count of 12,000 on the processor. In the
// wiringPi program this is the same spin as its delay().
void delay_xms(std::uint32_t units);

// lgpio program: a sleep of `units` milliseconds. wiringPi program: the spin
// wait, which takes the place of wiringPi's own delay for every caller.
extern "C" void delay(unsigned int units);

// Closes the SPI device, then the GPIO chip. Only a link that is closed at the
// end defines it (lgpio); main calls it when its profile says so.
void Gpio_unexport(void);

// The link's shut-down, whatever it is in this link, for a program that stops
// early (epd_stop.h): the lgpio link closes the SPI device and the GPIO chip
// (Gpio_unexport); the wiringPi link, as at the end of its run, leaves them
// open until the process ends.
void EPD_GPIO_Exit(void);
