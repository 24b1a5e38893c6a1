// The lgpio functions the programs call, on the virtual board.
//
// The chips of the board played (EPD_VIRTUAL_BOARD) open onto the header's
// lines: 0 on every board, 4 on a Pi 5 with its link; another number gives
// -78. A line acts only once it is claimed on an open chip handle: reading or
// writing a line that this
// handle has not claimed gives -62 and does nothing, writing a line claimed as
// an input likewise; a line number outside 0..53 gives -4. Closing a chip
// releases its lines. Claiming a line that is already claimed moves it to the
// new claim; a line that another program holds (fault line-used) gives -79.
// SPI device 0 opens with chip select 0 or 1; only chip select 0
// reaches the panel. A write of `count` bytes is one chip-select assertion,
// of at most spidev's buffer (played_board::spi_buffer_size, 4096 as on a
// Pi): a longer one gives -48 (lgpio's failed transfer, which spidev's
// EMSGSIZE is on a Pi), one over lgpio's 65536 or under 1 byte -43, and
// neither reaches the panel.
// lgSpiRead clocks nothing to the panel and reads 0x00 bytes. The serial and
// I2C opens return handles of their own; their reads give no bytes (a byte
// read gives 0x00) and their writes go nowhere.
#include <lgpio.h>

#include <array>
#include <cstring>
#include <vector>

#include "board/board.h"
#include "played_board.h"

namespace {

namespace board = vboard::board;
using board::LineMode;

// The faults this front door meets, declared before the program's first call.
[[maybe_unused]] const bool kFaultsDeclared =
    (board::front_door_meets(vboard::kFaultChipOpen | vboard::kFaultSpiOpen | vboard::kFaultChipDenied |
                             vboard::kFaultSpiDenied | vboard::kFaultLineUsed),
     true);

// lgpio's error results as the stand-in gives them.
constexpr int kErrChipOpen = -78;
constexpr int kErrSpiOpen = -28;
constexpr int kErrBadHandle = -5;
constexpr int kErrNotClaimed = -62;  // line not claimed on this handle
constexpr int kErrBadLine = -4;      // no such line
constexpr int kErrLineBusy = -79;    // the line is held by another program (the kernel's EBUSY)
constexpr int kErrSpiCount = -43;    // a count of 0 or over 65536
constexpr int kErrSpiXfer = -48;     // the transfer failed (spidev refused it)

// Small integer handles of one kind, lowest free number first.
class HandleTable {
  public:
    int open() {
        for (std::size_t i = 0; i < open_.size(); ++i) {
            if (!open_[i]) {
                open_[i] = true;
                return static_cast<int>(i);
            }
        }
        open_.push_back(true);
        return static_cast<int>(open_.size() - 1);
    }
    bool close(int handle) {
        if (!is_open(handle)) return false;
        open_[static_cast<std::size_t>(handle)] = false;
        return true;
    }
    bool is_open(int handle) const {
        return handle >= 0 && static_cast<std::size_t>(handle) < open_.size() &&
               open_[static_cast<std::size_t>(handle)];
    }

  private:
    std::vector<bool> open_;
};

// What lgpio keeps of a run: its handles, the chip select of each SPI handle
// and the chip handle that claimed each line.
struct Lgpio {
    Lgpio() { owner.fill(-1); }
    HandleTable chips, spis, serials, i2cs;
    std::vector<int> spi_channel;
    std::array<int, board::kLineCount> owner{};
};

// lgpio's state in the board's current run, fresh when the board has started
// a new one.
Lgpio& enter() {
    static Lgpio state;
    static unsigned run = 0;
    if (run != board::run()) {
        state = Lgpio{};
        run = board::run();
    }
    return state;
}

bool valid_line(int gpio) { return gpio >= 0 && gpio < board::kLineCount; }

// 0 when `handle` is an open chip and `gpio` a line, else the error result.
int check_line(const Lgpio& lg, int handle, int gpio) {
    if (!lg.chips.is_open(handle)) return kErrBadHandle;
    if (!valid_line(gpio)) return kErrBadLine;
    return 0;
}

bool claimed_by(const Lgpio& lg, int gpio, int handle) {
    return board::line_mode(gpio) != LineMode::Unclaimed && lg.owner[static_cast<std::size_t>(gpio)] == handle;
}

}  // namespace

extern "C" {

int lgGpiochipOpen(int gpioDev) {
    board::call("lgGpiochipOpen(%d)", gpioDev);
    Lgpio& lg = enter();
    played_board::warn_unknown_board();
    if (board::has_fault(vboard::kFaultChipOpen) || board::has_fault(vboard::kFaultChipDenied) ||
        !played_board::chip_exists(gpioDev))
        return kErrChipOpen;
    return lg.chips.open();
}

int lgGpiochipClose(int handle) {
    board::call("lgGpiochipClose(%d)", handle);
    Lgpio& lg = enter();
    if (!lg.chips.is_open(handle)) return kErrBadHandle;
    for (int gpio = 0; gpio < board::kLineCount; ++gpio) {
        if (claimed_by(lg, gpio, handle)) {
            lg.owner[static_cast<std::size_t>(gpio)] = -1;
            board::set_line_mode(gpio, LineMode::Unclaimed);
        }
    }
    lg.chips.close(handle);
    return 0;
}

int lgGpioClaimOutput(int handle, int lFlags, int gpio, int level) {
    board::call("lgGpioClaimOutput(%d, %d, %d, %d)", handle, lFlags, gpio, level);
    Lgpio& lg = enter();
    if (int error = check_line(lg, handle, gpio)) return error;
    if (board::line_used_by(gpio)) return kErrLineBusy;
    lg.owner[static_cast<std::size_t>(gpio)] = handle;
    board::drive_line(gpio, level != 0);
    return 0;
}

int lgGpioClaimInput(int handle, int lFlags, int gpio) {
    board::call("lgGpioClaimInput(%d, %d, %d)", handle, lFlags, gpio);
    Lgpio& lg = enter();
    if (int error = check_line(lg, handle, gpio)) return error;
    if (board::line_used_by(gpio)) return kErrLineBusy;
    lg.owner[static_cast<std::size_t>(gpio)] = handle;
    board::set_pull(gpio, (lFlags & LG_SET_PULL_UP) != 0);
    board::set_line_mode(gpio, LineMode::Input);
    return 0;
}

int lgGpioRead(int handle, int gpio) {
    board::call("lgGpioRead(%d, %d)", handle, gpio);
    Lgpio& lg = enter();
    if (int error = check_line(lg, handle, gpio)) return error;
    if (!claimed_by(lg, gpio, handle)) return kErrNotClaimed;
    return board::read_line(gpio);
}

int lgGpioWrite(int handle, int gpio, int level) {
    board::call("lgGpioWrite(%d, %d, %d)", handle, gpio, level);
    Lgpio& lg = enter();
    if (int error = check_line(lg, handle, gpio)) return error;
    if (!claimed_by(lg, gpio, handle) || board::line_mode(gpio) != LineMode::Output) return kErrNotClaimed;
    board::drive_line(gpio, level != 0);
    return 0;
}

int lgSpiOpen(int spiDev, int spiChan, int spiBaud, int spiFlags) {
    board::call("lgSpiOpen(%d, %d, %d, %d)", spiDev, spiChan, spiBaud, spiFlags);
    Lgpio& lg = enter();
    if (board::has_fault(vboard::kFaultSpiOpen) || board::has_fault(vboard::kFaultSpiDenied) || spiDev != 0 ||
        (spiChan != 0 && spiChan != 1))
        return kErrSpiOpen;
    const int handle = lg.spis.open();
    if (lg.spi_channel.size() <= static_cast<std::size_t>(handle)) lg.spi_channel.resize(handle + 1u);
    lg.spi_channel[static_cast<std::size_t>(handle)] = spiChan;
    return handle;
}

int lgSpiClose(int handle) {
    board::call("lgSpiClose(%d)", handle);
    return enter().spis.close(handle) ? 0 : kErrBadHandle;
}

int lgSpiWrite(int handle, const char* txBuf, int count) {
    board::call("lgSpiWrite(%d, %d)", handle, count);
    Lgpio& lg = enter();
    if (!lg.spis.is_open(handle)) return kErrBadHandle;
    if (count <= 0 || count > 65536) return kErrSpiCount;
    if (static_cast<std::size_t>(count) > played_board::spi_buffer_size()) return kErrSpiXfer;
    if (!txBuf) return 0;
    board::spi_transfer(lg.spi_channel[static_cast<std::size_t>(handle)],
                        {reinterpret_cast<const std::uint8_t*>(txBuf), static_cast<std::size_t>(count)});
    return count;
}

int lgSpiRead(int handle, char* rxBuf, int count) {
    board::call("lgSpiRead(%d, %d)", handle, count);
    if (!enter().spis.is_open(handle)) return kErrBadHandle;
    if (count <= 0 || !rxBuf) return 0;
    std::memset(rxBuf, 0, static_cast<std::size_t>(count));
    return count;
}

void lguSleep(double sleepSecs) {
    board::call("lguSleep(%g)", sleepSecs);
    board::logged_sleep(sleepSecs);
}

int lgSerialOpen(const char* serDev, int serBaud, int serFlags) {
    board::call("lgSerialOpen(\"%s\", %d, %d)", serDev ? serDev : "", serBaud, serFlags);
    return enter().serials.open();
}

int lgSerialWriteByte(int handle, int byteVal) {
    board::call("lgSerialWriteByte(%d, %d)", handle, byteVal);
    return enter().serials.is_open(handle) ? 0 : kErrBadHandle;
}

int lgSerialReadByte(int handle) {
    board::call("lgSerialReadByte(%d)", handle);
    return enter().serials.is_open(handle) ? 0 : kErrBadHandle;
}

int lgSerialWrite(int handle, const char* txBuf, int count) {
    (void)txBuf;
    board::call("lgSerialWrite(%d, %d)", handle, count);
    return enter().serials.is_open(handle) ? 0 : kErrBadHandle;
}

int lgSerialRead(int handle, char* rxBuf, int count) {
    (void)rxBuf;
    board::call("lgSerialRead(%d, %d)", handle, count);
    return enter().serials.is_open(handle) ? 0 : kErrBadHandle;
}

int lgI2cOpen(int i2cDev, int i2cAddr, int i2cFlags) {
    board::call("lgI2cOpen(%d, %d, %d)", i2cDev, i2cAddr, i2cFlags);
    return enter().i2cs.open();
}

int lgTxPwm(int handle, int gpio, float pwmFrequency, float pwmDutyCycle, int pwmOffset, int pwmCycles) {
    board::call("lgTxPwm(%d, %d, %g, %g, %d, %d)", handle, gpio, static_cast<double>(pwmFrequency),
                static_cast<double>(pwmDutyCycle), pwmOffset, pwmCycles);
    return check_line(enter(), handle, gpio);
}

}  // extern "C"
