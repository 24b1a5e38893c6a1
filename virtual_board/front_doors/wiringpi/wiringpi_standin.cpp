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

#include "board/board.h"

namespace {

namespace board = vboard::board;
using board::LineMode;

// The faults this front door meets, declared before the program's first call.
[[maybe_unused]] const bool kFaultsDeclared = (board::front_door_meets(vboard::kFaultSetup), true);

// wiringPi pin -> Broadcom line; -1 for none.
constexpr std::array<int, 32> kPinToLine = {
    17, 18, 27, 22, 23, 24, 25, 4,  2,  3,  8,  7,  10, 9,  11, 14,
    15, -1, -1, -1, -1, 5,  6,  13, 19, 26, 12, 16, 20, 21, 0,  1,
};

// What wiringPi keeps of a run: whether setup succeeded, which SPI channels are set up.
struct WiringPi {
    bool ready = false;
    std::array<bool, 2> spi{};
};

// wiringPi's state in the board's current run, fresh when the board has
// started a new one.
WiringPi& enter() {
    static WiringPi state;
    static unsigned run = 0;
    if (run != board::run()) {
        state = WiringPi{};
        run = board::run();
    }
    return state;
}

int line_of(int pin) {
    if (!enter().ready || pin < 0 || pin >= static_cast<int>(kPinToLine.size())) return -1;
    return kPinToLine[static_cast<std::size_t>(pin)];
}

}  // namespace

extern "C" {

int wiringPiSetup(void) {
    board::call("wiringPiSetup()");
    WiringPi& wp = enter();
    if (board::has_fault(vboard::kFaultSetup)) return -1;
    wp.ready = true;
    return 0;
}

void pinMode(int pin, int mode) {
    board::call("pinMode(%d, %d)", pin, mode);
    const int line = line_of(pin);
    if (line < 0) return;
    if (mode == OUTPUT) board::set_line_mode(line, LineMode::Output);
    if (mode == INPUT) board::set_line_mode(line, LineMode::Input);
}

void pullUpDnControl(int pin, int pud) {
    board::call("pullUpDnControl(%d, %d)", pin, pud);
    const int line = line_of(pin);
    if (line >= 0) board::set_pull(line, pud == PUD_UP);
}

void digitalWrite(int pin, int value) {
    board::call("digitalWrite(%d, %d)", pin, value);
    const int line = line_of(pin);
    if (line < 0) return;
    if (board::line_mode(line) == LineMode::Output)
        board::drive_line(line, value != 0);
    else
        board::set_latch(line, value != 0);
}

int digitalRead(int pin) {
    board::call("digitalRead(%d)", pin);
    const int line = line_of(pin);
    return line < 0 ? 0 : board::read_line(line);
}

int wiringPiSPISetup(int channel, int speed) {
    board::call("wiringPiSPISetup(%d, %d)", channel, speed);
    if (channel != 0 && channel != 1) return -1;
    enter().spi[static_cast<std::size_t>(channel)] = true;
    return 3 + channel;
}

int wiringPiSPIDataRW(int channel, unsigned char* data, int len) {
    board::call("wiringPiSPIDataRW(%d, %d)", channel, len);
    if (channel != 0 && channel != 1) return -1;
    if (!enter().spi[static_cast<std::size_t>(channel)]) return -1;
    if (len <= 0 || !data) return 0;
    board::spi_transfer(channel, {data, static_cast<std::size_t>(len)});
    std::memset(data, 0, static_cast<std::size_t>(len));
    return len;
}

}  // extern "C"
