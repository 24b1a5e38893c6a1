/*
 * Implements the panel link's functions as counters, so driver calls can be measured without
 * hardware; all of them add to one shared Counts, which reset() sets back to its initial values.
 */
#include "counting_link.h"

#include "epd_link.h"

namespace counting_link {
namespace {
Counts g_counts;
}  // namespace

Counts& counts() { return g_counts; }
void reset() { g_counts = Counts{}; }

}  // namespace counting_link

void EPD_GPIO_Init(void) {}

void Epaper_Write_Command(std::uint8_t command) {
    ++counting_link::counts().commands;
    // Adding 0x100 sets a command apart from an equal data byte (0x24 adds 0x124 here, 0x24 as
    // data), and multiplying by 31 makes the order count.
    counting_link::counts().checksum = counting_link::counts().checksum * 31 + command + 0x100;
}

void Epaper_Write_Data(std::uint8_t data) {
    ++counting_link::counts().data;
    counting_link::counts().checksum = counting_link::counts().checksum * 31 + data;
}

void Epaper_READBUSY(void) { ++counting_link::counts().busy_waits; }
void EPD_RST_Write(std::uint8_t) { ++counting_link::counts().reset_writes; }
void delay_xms(std::uint32_t units) { counting_link::counts().spin_units += units; }
extern "C" void delay(unsigned int units) { counting_link::counts().delay_units += units; }
