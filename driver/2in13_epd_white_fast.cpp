// EPD_WhiteScreen_White_Fast, which only epaper_demo_lgpio carries.
#include "2in13_epd.h"
#include "epd_streams.h"

using namespace epd_streams;

// White through a fast refresh, then the 0x26 RAM rewritten to match the 0x24
// RAM (all 0xFF), with no refresh after that.
void EPD_WhiteScreen_White_Fast(void) {
    send(0x3C, {0x05});
    fill_ram(kWriteRam24, 0xFF);
    fill_ram(kWriteRam26, 0x00);
    EPD_Update_Fast();
    fill_ram(kWriteRam26, 0xFF);
}
