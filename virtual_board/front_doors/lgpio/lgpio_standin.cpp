// The lgpio functions the programs call, on the virtual board.
//
// Chips 0 and 4 both open onto the header's lines. A line acts only once it
// is claimed on an open chip handle: reading or writing a line that this
// handle has not claimed gives -62 and does nothing, writing a line claimed as
// an input likewise; a line number outside 0..53 gives -4. Closing a chip
// releases its lines. Claiming a line that is already claimed moves it to the
// new claim. SPI device 0 opens with chip select 0 or 1; only chip select 0
// reaches the panel. A write of `count` bytes is one chip-select assertion;
// lgSpiRead clocks nothing to the panel and reads 0x00 bytes. The serial and
// I2C opens return handles of their own; their reads give no bytes (a byte
// read gives 0x00) and their writes go nowhere.
#include <lgpio.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

#include "board_state.h"

namespace {

using vboard::detail::Board;
using vboard::detail::Line;
namespace d = vboard::detail;

bool valid_line(int gpio) { return gpio >= 0 && gpio < d::kLineCount; }

// 0 when `handle` is an open chip and `gpio` a line, else the error result.
int check_line(Board& b, int handle, int gpio) {
    if (!b.chips.is_open(handle)) return d::kErrBadHandle;
    if (!valid_line(gpio)) return d::kErrBadLine;
    return 0;
}

bool claimed_by(const Line& line, int handle) { return line.mode != Line::Mode::Unclaimed && line.owner == handle; }

}  // namespace

extern "C" {

int lgGpiochipOpen(int gpioDev) {
    Board& b = d::enter();
    d::record_call(b, "lgGpiochipOpen(%d)", gpioDev);
    if ((b.options.faults & vboard::kFaultChipOpen) || (gpioDev != 0 && gpioDev != 4)) return d::kErrChipOpen;
    return b.chips.open();
}

int lgGpiochipClose(int handle) {
    Board& b = d::enter();
    d::record_call(b, "lgGpiochipClose(%d)", handle);
    if (!b.chips.is_open(handle)) return d::kErrBadHandle;
    for (int gpio = 0; gpio < d::kLineCount; ++gpio) {
        Line& line = b.lines[static_cast<std::size_t>(gpio)];
        if (claimed_by(line, handle)) {
            line.owner = -1;
            b.set_line(gpio, Line::Mode::Unclaimed, line.latch, false);
        }
    }
    b.chips.close(handle);
    return 0;
}

int lgGpioClaimOutput(int handle, int lFlags, int gpio, int level) {
    Board& b = d::enter();
    d::record_call(b, "lgGpioClaimOutput(%d, %d, %d, %d)", handle, lFlags, gpio, level);
    if (int error = check_line(b, handle, gpio)) return error;
    b.lines[static_cast<std::size_t>(gpio)].owner = handle;
    b.set_line(gpio, Line::Mode::Output, level != 0, true);
    return 0;
}

int lgGpioClaimInput(int handle, int lFlags, int gpio) {
    Board& b = d::enter();
    d::record_call(b, "lgGpioClaimInput(%d, %d, %d)", handle, lFlags, gpio);
    if (int error = check_line(b, handle, gpio)) return error;
    Line& line = b.lines[static_cast<std::size_t>(gpio)];
    line.owner = handle;
    line.pull = (lFlags & LG_SET_PULL_UP) ? 1 : 0;
    b.set_line(gpio, Line::Mode::Input, line.latch, false);
    return 0;
}

int lgGpioRead(int handle, int gpio) {
    Board& b = d::enter();
    d::record_call(b, "lgGpioRead(%d, %d)", handle, gpio);
    if (int error = check_line(b, handle, gpio)) return error;
    if (!claimed_by(b.lines[static_cast<std::size_t>(gpio)], handle)) return d::kErrNotClaimed;
    return b.read_line(gpio);
}

int lgGpioWrite(int handle, int gpio, int level) {
    Board& b = d::enter();
    d::record_call(b, "lgGpioWrite(%d, %d, %d)", handle, gpio, level);
    if (int error = check_line(b, handle, gpio)) return error;
    const Line& line = b.lines[static_cast<std::size_t>(gpio)];
    if (!claimed_by(line, handle) || line.mode != Line::Mode::Output) return d::kErrNotClaimed;
    b.set_line(gpio, Line::Mode::Output, level != 0, true);
    return 0;
}

int lgSpiOpen(int spiDev, int spiChan, int spiBaud, int spiFlags) {
    Board& b = d::enter();
    d::record_call(b, "lgSpiOpen(%d, %d, %d, %d)", spiDev, spiChan, spiBaud, spiFlags);
    if ((b.options.faults & vboard::kFaultSpiOpen) || spiDev != 0 || (spiChan != 0 && spiChan != 1))
        return d::kErrSpiOpen;
    const int handle = b.spis.open();
    if (b.spi_channel.size() <= static_cast<std::size_t>(handle)) b.spi_channel.resize(handle + 1u);
    b.spi_channel[static_cast<std::size_t>(handle)] = spiChan;
    return handle;
}

int lgSpiClose(int handle) {
    Board& b = d::enter();
    d::record_call(b, "lgSpiClose(%d)", handle);
    return b.spis.close(handle) ? 0 : d::kErrBadHandle;
}

int lgSpiWrite(int handle, const char* txBuf, int count) {
    Board& b = d::enter();
    d::record_call(b, "lgSpiWrite(%d, %d)", handle, count);
    if (!b.spis.is_open(handle)) return d::kErrBadHandle;
    if (count <= 0 || !txBuf) return 0;
    b.spi_transfer(b.spi_channel[static_cast<std::size_t>(handle)], reinterpret_cast<const std::uint8_t*>(txBuf),
                   count);
    return count;
}

int lgSpiRead(int handle, char* rxBuf, int count) {
    Board& b = d::enter();
    d::record_call(b, "lgSpiRead(%d, %d)", handle, count);
    if (!b.spis.is_open(handle)) return d::kErrBadHandle;
    if (count <= 0 || !rxBuf) return 0;
    std::memset(rxBuf, 0, static_cast<std::size_t>(count));
    return count;
}

void lguSleep(double sleepSecs) {
    Board& b = d::enter();
    d::record_call(b, "lguSleep(%g)", sleepSecs);
    const double seconds = sleepSecs > 0 ? sleepSecs : 0.0;
    b.trace.add(vboard::EventKind::Sleep, static_cast<std::uint32_t>(std::lround(seconds * 1000.0)));
    if (seconds > 0) std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

int lgSerialOpen(const char* serDev, int serBaud, int serFlags) {
    Board& b = d::enter();
    d::record_call(b, "lgSerialOpen(\"%s\", %d, %d)", serDev ? serDev : "", serBaud, serFlags);
    return b.serials.open();
}

int lgSerialWriteByte(int handle, int byteVal) {
    Board& b = d::enter();
    d::record_call(b, "lgSerialWriteByte(%d, %d)", handle, byteVal);
    return b.serials.is_open(handle) ? 0 : d::kErrBadHandle;
}

int lgSerialReadByte(int handle) {
    Board& b = d::enter();
    d::record_call(b, "lgSerialReadByte(%d)", handle);
    return b.serials.is_open(handle) ? 0 : d::kErrBadHandle;
}

int lgSerialWrite(int handle, const char* txBuf, int count) {
    Board& b = d::enter();
    (void)txBuf;
    d::record_call(b, "lgSerialWrite(%d, %d)", handle, count);
    return b.serials.is_open(handle) ? 0 : d::kErrBadHandle;
}

int lgSerialRead(int handle, char* rxBuf, int count) {
    Board& b = d::enter();
    (void)rxBuf;
    d::record_call(b, "lgSerialRead(%d, %d)", handle, count);
    return b.serials.is_open(handle) ? 0 : d::kErrBadHandle;
}

int lgI2cOpen(int i2cDev, int i2cAddr, int i2cFlags) {
    Board& b = d::enter();
    d::record_call(b, "lgI2cOpen(%d, %d, %d)", i2cDev, i2cAddr, i2cFlags);
    return b.i2cs.open();
}

int lgTxPwm(int handle, int gpio, float pwmFrequency, float pwmDutyCycle, int pwmOffset, int pwmCycles) {
    Board& b = d::enter();
    d::record_call(b, "lgTxPwm(%d, %d, %g, %g, %d, %d)", handle, gpio, static_cast<double>(pwmFrequency),
                   static_cast<double>(pwmDutyCycle), pwmOffset, pwmCycles);
    return check_line(b, handle, gpio);
}

}  // extern "C"
