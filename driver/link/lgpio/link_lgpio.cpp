// The panel link of epaper_demo_lgpio, on the board module kv_lgpio: SPI
// device 0, channel 0 at 8,000,000 bit/s, and the three panel lines.
#include <lgpio.h>

#include <array>
#include <cstdio>

#include "epd_link.h"
#include "kv_lgpio.h"
#include "link_lgpio.h"
#include "link_waits.h"

// Transmit buffer of the command and data writes: each byte is put in the
// first element and sent alone.
std::array<char, 2> tmp{};

namespace {

bool chip_opened = false;  // set-up opened the GPIO chip: the busy line can be read
bool link_opened = false;  // set-up opened the chip and the SPI device

// The panel's lines claimed as set-up claims them, then the SPI device opened.
void claim_lines_and_open_spi() {
    Lgpio_set_pinmode(EPD_RST_PIN, 1);
    Lgpio_set_pinmode(EPD_DC_PIN, 1);
    Lgpio_set_pinmode(EPD_BUSY_PIN, 0);
    LG_SPI_Init(EPD_SPI_DEVICE, EPD_SPI_CHANNEL, EPD_SPI_SPEED);
}

// The data/command level is set first; the SPI device asserts chip select
// for the one-byte transfer itself. The level is left as it is afterwards.
void write_byte(std::uint8_t byte, int dc_level) {
    tmp[0] = static_cast<char>(byte);
    Lgpio_write_pin(EPD_DC_PIN, dc_level);
    lgSpiWrite(SPI_handle, tmp.data(), 1);
}

}  // namespace

void EPD_GPIO_Init(void) {
    chip_opened = Lgpio_export() == 0;  // reports its own failure; set-up goes on regardless
    std::puts("Init gpio for lgpio\r");
    claim_lines_and_open_spi();
    if (SPI_handle < 0) {
        std::puts("lgpio lib init failed! \r");
    }
    link_opened = chip_opened && SPI_handle >= 0;
}

bool EPD_GPIO_Init_Quiet(int chip) {
    Gpio_handle = lgGpiochipOpen(chip);
    chip_opened = Gpio_handle >= 0;
    claim_lines_and_open_spi();
    link_opened = chip_opened && SPI_handle >= 0;
    return link_opened;
}

EpdLinkState EPD_Link_State(void) { return {link_opened, epd_wait::panel_not_responding}; }

void Epaper_Write_Command(std::uint8_t command) { write_byte(command, 0); }

void Epaper_Write_Data(std::uint8_t data) { write_byte(data, 1); }

// Without a chip every read fails and reads as busy: the panel cannot be
// reached, so the wait gives up at once instead of spinning to the limit.
void Epaper_READBUSY(void) {
    if (!chip_opened) {
        epd_wait::give_up_on_panel();
        return;
    }
    epd_wait::wait_while_busy([] { return Lgpio_read_pin(EPD_BUSY_PIN); });
}

void EPD_Link_Stop_Asked(void) { epd_wait::stop_asked = 1; }

void EPD_GPIO_Exit(void) { Gpio_unexport(); }

void EPD_RST_Write(std::uint8_t level) { Lgpio_write_pin(EPD_RST_PIN, level); }

void delay_xms(std::uint32_t units) { epd_wait::spin(units); }
