/*
 * Stands in for the panel link without touching hardware: sends, waits and level writes update one
 * shared set of counters and hand a line to note, which keeps it only while writing down is on.
 * The state is global and accumulates, so call reset before each measurement.
 */
#include "recording_link.h"

#include <cstdio>

#include "epd_link.h"

namespace recording_link {
namespace {

Counts g_counts;
std::vector<std::string> g_calls;
bool g_write_calls = false;

void note(const char* text) {
    if (g_write_calls) {
        g_calls.emplace_back(text);
    }
}

void note(const char* format, unsigned value) {
    // Tested before g_calls can grow, so with writing off nothing is allocated here.
    if (g_write_calls) {
        char text[32];
        std::snprintf(text, sizeof text, format, value);
        g_calls.emplace_back(text);
    }
}

}  // namespace

Counts& counts() { return g_counts; }
const std::vector<std::string>& calls() { return g_calls; }

void reset(bool write_calls) {
    g_counts = Counts{};
    g_calls.clear();
    g_write_calls = write_calls;
}

}  // namespace recording_link

using recording_link::counts;
using recording_link::note;

void EPD_GPIO_Init(void) {}

void EPD_GPIO_Exit(void) { note("exit"); }

void Epaper_Write_Command(std::uint8_t command) {
    ++counts().commands;
    // The added 0x100 tells a command from a data byte of equal value: from 0, command 0x12 gives
    // 0x112 and data 0x12 gives 0x12. Multiplying by 31 makes the order count.
    counts().checksum = counts().checksum * 31 + command + 0x100;
    note("cmd %02X", command);
}

void Epaper_Write_Data(std::uint8_t data) {
    ++counts().data;
    counts().checksum = counts().checksum * 31 + data;
    note("data %02X", data);
}

void Epaper_READBUSY(void) {
    ++counts().busy_waits;
    note("busy");
}

void EPD_RST_Write(std::uint8_t level) {
    ++counts().reset_writes;
    note("reset %u", level);
}

void delay_xms(std::uint32_t units) {
    counts().spin_units += units;
    note("spin %u", units);
}

extern "C" void delay(unsigned int units) {
    counts().delay_units += units;
    note("delay %u", units);
}

// Nothing to open and no busy line to wait on: always open and answering.
EpdLinkState EPD_Link_State(void) { return {true, false}; }

// No wait to announce a stop in.
void EPD_Link_Stop_Asked(void) {}
