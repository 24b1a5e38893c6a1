// The wiringPi functions the programs call, on the virtual board (all but
// delay, which lives alone in wiringpi_delay.cpp so that a program's own delay
// takes its place).
//
// Pins are wiringPi numbers, mapped to Broadcom lines as on a 40-pin header;
// unknown pins do nothing and read 0. Until wiringPiSetup has succeeded the
// GPIO calls do nothing and digitalRead gives 0 (the pins are not mapped); the
// SPI calls do not need it. digitalWrite on a pin that is not an output sets
// the level it will drive once it becomes one; pinMode OUTPUT drives that
// level at once (0 at start). pullUpDnControl sets the level an input reads
// when nothing drives it (PUD_UP 1, otherwise 0). wiringPiSPISetup opens
// channel 0 or 1 (returning a file-descriptor-like number); only chip select 0
// reaches the panel, unless GPIO 8 is an output, whose level then is chip
// select. wiringPiSPIDataRW on a channel not set up gives -1; otherwise every
// byte is clocked out and the buffer comes back as 0x00 bytes.
#include <wiringPi.h>
#include <wiringPiSPI.h>

#include <array>
#include <cstring>

#include "board_state.h"

namespace {

using vboard::detail::Board;
using vboard::detail::Line;
namespace d = vboard::detail;

// wiringPi pin -> Broadcom line; -1 for none.
constexpr std::array<int, 32> kPinToLine = {
    17, 18, 27, 22, 23, 24, 25, 4,  2,  3,  8,  7,  10, 9,  11, 14,
    15, -1, -1, -1, -1, 5,  6,  13, 19, 26, 12, 16, 20, 21, 0,  1,
};

int line_of(const Board& b, int pin) {
    if (!b.wiringpi_ready || pin < 0 || pin >= static_cast<int>(kPinToLine.size())) return -1;
    return kPinToLine[static_cast<std::size_t>(pin)];
}

}  // namespace

extern "C" {

int wiringPiSetup(void) {
    Board& b = d::enter();
    d::record_call(b, "wiringPiSetup()");
    if (b.options.faults & vboard::kFaultSetup) return -1;
    b.wiringpi_ready = true;
    return 0;
}

void pinMode(int pin, int mode) {
    Board& b = d::enter();
    d::record_call(b, "pinMode(%d, %d)", pin, mode);
    const int line = line_of(b, pin);
    if (line < 0) return;
    const bool latch = b.lines[static_cast<std::size_t>(line)].latch;
    if (mode == OUTPUT) b.set_line(line, Line::Mode::Output, latch, true);
    if (mode == INPUT) b.set_line(line, Line::Mode::Input, latch, false);
}

void pullUpDnControl(int pin, int pud) {
    Board& b = d::enter();
    d::record_call(b, "pullUpDnControl(%d, %d)", pin, pud);
    const int line = line_of(b, pin);
    if (line < 0) return;
    b.lines[static_cast<std::size_t>(line)].pull = pud == PUD_UP ? 1 : 0;
    b.trace_wires();  // with no panel the busy line reads its pull
}

void digitalWrite(int pin, int value) {
    Board& b = d::enter();
    d::record_call(b, "digitalWrite(%d, %d)", pin, value);
    const int line = line_of(b, pin);
    if (line < 0) return;
    Line& state = b.lines[static_cast<std::size_t>(line)];
    if (state.mode == Line::Mode::Output)
        b.set_line(line, Line::Mode::Output, value != 0, true);
    else
        state.latch = value != 0;
}

int digitalRead(int pin) {
    Board& b = d::enter();
    d::record_call(b, "digitalRead(%d)", pin);
    const int line = line_of(b, pin);
    return line < 0 ? 0 : b.read_line(line);
}

int wiringPiSPISetup(int channel, int speed) {
    Board& b = d::enter();
    d::record_call(b, "wiringPiSPISetup(%d, %d)", channel, speed);
    if (channel != 0 && channel != 1) return -1;
    b.wiringpi_spi[static_cast<std::size_t>(channel)] = true;
    return 3 + channel;
}

int wiringPiSPIDataRW(int channel, unsigned char* data, int len) {
    Board& b = d::enter();
    d::record_call(b, "wiringPiSPIDataRW(%d, %d)", channel, len);
    if (channel != 0 && channel != 1) return -1;
    if (!b.wiringpi_spi[static_cast<std::size_t>(channel)]) return -1;
    if (len <= 0 || !data) return 0;
    b.spi_transfer(channel, data, len);
    std::memset(data, 0, static_cast<std::size_t>(len));
    return len;
}

}  // extern "C"
