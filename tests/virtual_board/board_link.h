// Minimal panel links over the stand-ins for the board's tests: one byte per
// SPI transfer, data/command on GPIO 25, reset on 17, busy on 24; over lgpio
// with the SPI device's own chip select, over wiringPi with chip select (GPIO
// 8, wiringPi pin 10) driven by hand around each byte.
#pragma once

#include <lgpio.h>
#include <wiringPi.h>
#include <wiringPiSPI.h>

#include <cstdint>
#include <initializer_list>
#include <span>

#include "virtual_board.h"

namespace vboard_test {

class Link {
  public:
    virtual ~Link() = default;
    virtual void open() = 0;
    virtual void send(std::uint8_t byte, int dc) = 0;
    virtual void set_reset(int level) = 0;
    virtual int read_busy() = 0;

    void cmd(std::uint8_t command, std::initializer_list<std::uint8_t> bytes = {}) {
        send(command, 0);
        data(bytes);
    }
    void data(std::initializer_list<std::uint8_t> bytes) {
        for (std::uint8_t byte : bytes) send(byte, 1);
    }
    void data(std::span<const std::uint8_t> bytes) {
        for (std::uint8_t byte : bytes) send(byte, 1);
    }
    void data_repeated(std::uint8_t byte, int count) {
        for (int i = 0; i < count; ++i) send(byte, 1);
    }
    void reset_pulse() {
        set_reset(0);
        set_reset(1);
    }
    // Reads busy until it gives 0; returns the number of reads, or -1 after 1000.
    int wait_busy() {
        for (int reads = 1; reads <= 1000; ++reads)
            if (read_busy() == 0) return reads;
        return -1;
    }
    // Scan direction, windows and counters, rows as 9-bit values.
    void address(std::uint8_t scan, std::uint8_t col_first, std::uint8_t col_last, unsigned row_first,
                 unsigned row_last, std::uint8_t col, unsigned row) {
        cmd(0x11, {scan});
        cmd(0x44, {col_first, col_last});
        cmd(0x45, {lo(row_first), hi(row_first), lo(row_last), hi(row_last)});
        cmd(0x4E, {col});
        cmd(0x4F, {lo(row), hi(row)});
    }
    // A refresh and its busy wait.
    void refresh(std::uint8_t control = 0xF7) {
        cmd(0x22, {control});
        cmd(0x20);
        wait_busy();
    }
    static std::uint8_t lo(unsigned v) { return static_cast<std::uint8_t>(v & 0xFF); }
    static std::uint8_t hi(unsigned v) { return static_cast<std::uint8_t>(v >> 8); }
};

class LgpioLink : public Link {
  public:
    int chip = -1;
    int spi = -1;

    void open() override {
        chip = lgGpiochipOpen(0);
        lgGpioClaimOutput(chip, 0, 17, 0);
        lgGpioClaimOutput(chip, 0, 25, 0);
        lgGpioClaimInput(chip, LG_SET_PULL_UP, 24);
        spi = lgSpiOpen(0, 0, 8000000, 0);
    }
    void send(std::uint8_t byte, int dc) override {
        lgGpioWrite(chip, 25, dc);
        const char buffer = static_cast<char>(byte);
        lgSpiWrite(spi, &buffer, 1);
    }
    void set_reset(int level) override { lgGpioWrite(chip, 17, level); }
    int read_busy() override { return lgGpioRead(chip, 24); }
};

class WiringPiLink : public Link {
  public:
    void open() override {
        wiringPiSetup();
        pinMode(10, OUTPUT);
        pinMode(0, OUTPUT);
        pinMode(6, OUTPUT);
        pinMode(5, INPUT);
        pullUpDnControl(5, PUD_DOWN);
        wiringPiSPISetup(0, 8000000);
    }
    void send(std::uint8_t byte, int dc) override {
        unsigned char buffer = byte;
        digitalWrite(10, 1);
        digitalWrite(10, 0);
        digitalWrite(6, dc);
        wiringPiSPIDataRW(0, &buffer, 1);
        digitalWrite(10, 1);
    }
    void set_reset(int level) override { digitalWrite(0, level); }
    int read_busy() override { return digitalRead(5); }
};

// A fresh board with an lgpio link set up and the reset line released.
inline LgpioLink fresh_board(const vboard::Options& options = {}) {
    vboard::reset(options);
    LgpioLink link;
    link.open();
    link.set_reset(1);
    return link;
}

inline vboard::Ink ink_at(int x, int y) { return vboard::glass()[y * vboard::kGlassWidth + x]; }

inline vboard::Ram ram_filled(std::uint8_t value) {
    vboard::Ram ram;
    ram.fill(value);
    return ram;
}

}  // namespace vboard_test
