// The panel link of epaper_demo_wiringpi: wiringPi SPI channel 0 at
// 8,000,000 bit/s, chip select driven by hand, and the three panel lines.
// The spin waits, delay() and delay_xms(), are in link_wiringpi_waits.cpp.
#include <wiringPi.h>
#include <wiringPiSPI.h>

#include <cstdio>

#include "epd_link.h"
#include "link_waits.h"

namespace {

// wiringPi pin numbers (in brackets the Broadcom GPIO of the same header pin).
constexpr int EPD_CS_PIN = 10;   // (8, SPI0 CE0) chip select, 0 selects
constexpr int EPD_RST_PIN = 0;   // (17) panel reset
constexpr int EPD_DC_PIN = 6;    // (25) data/command select: 0 command, 1 data
constexpr int EPD_BUSY_PIN = 5;  // (24) panel busy: 1 busy, 0 ready

constexpr int kSpiChannel = 0;
constexpr int kSpiSpeed = 8000000;

bool link_opened = false;  // set-up succeeded and opened the SPI channel

// Chip select frames every byte (high, low, byte, high) and the data/command
// level is set inside the frame. The transfer is full duplex: the received
// byte overwrites the local buffer and is dropped.
void write_byte(std::uint8_t byte, int dc_level) {
    unsigned char buffer = byte;
    digitalWrite(EPD_CS_PIN, HIGH);
    digitalWrite(EPD_CS_PIN, LOW);
    digitalWrite(EPD_DC_PIN, dc_level);
    wiringPiSPIDataRW(kSpiChannel, &buffer, 1);
    digitalWrite(EPD_CS_PIN, HIGH);
}

}  // namespace

void EPD_GPIO_Init(void) {
    std::puts("Init gpio for wiringpi\r");
    const bool library_set_up = wiringPiSetup() >= 0;
    if (!library_set_up) {
        std::puts("wiringPi lib init failed! \r");  // and carry on
    }
    pinMode(EPD_CS_PIN, OUTPUT);
    pinMode(EPD_RST_PIN, OUTPUT);
    pinMode(EPD_DC_PIN, OUTPUT);
    pinMode(EPD_BUSY_PIN, INPUT);
    pullUpDnControl(EPD_BUSY_PIN, PUD_DOWN);
    const bool spi_opened = wiringPiSPISetup(kSpiChannel, kSpiSpeed) >= 0;
    link_opened = library_set_up && spi_opened;
}

EpdLinkState EPD_Link_State(void) { return {link_opened, epd_wait::panel_not_responding}; }

void Epaper_Write_Command(std::uint8_t command) { write_byte(command, 0); }

void Epaper_Write_Data(std::uint8_t data) { write_byte(data, 1); }

void Epaper_READBUSY(void) {
    epd_wait::wait_while_busy([] { return digitalRead(EPD_BUSY_PIN); });
}

void EPD_Link_Stop_Asked(void) { epd_wait::stop_asked = 1; }

void EPD_GPIO_Exit(void) {}  // nothing to close: the process end releases the link

void EPD_RST_Write(std::uint8_t level) { digitalWrite(EPD_RST_PIN, level); }
