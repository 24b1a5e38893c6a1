// EPD_WhiteScreen_White_Fast, which only epaper_demo_lgpio carries.
#include "2in13_epd.h"
#include "row_shift_repack.h"

namespace {

void fill_ram(std::uint8_t ram_command, std::uint8_t value) {
    Epaper_Write_Command(ram_command);
    for (std::size_t i = 0; i < kFrameBytes; ++i) {
        Epaper_Write_Data(value);
    }
}

}  // namespace

// White through a fast refresh, then the 0x26 RAM rewritten to match the 0x24
// RAM (all 0xFF), with no refresh after that.
void EPD_WhiteScreen_White_Fast(void) {
    Epaper_Write_Command(0x3C);
    Epaper_Write_Data(0x05);
    fill_ram(0x24, 0xFF);
    fill_ram(0x26, 0x00);
    EPD_Update_Fast();
    fill_ram(0x26, 0xFF);
}
