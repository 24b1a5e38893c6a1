/*
 * Each device has one global handle that its init function fills and the read, write and close
 * functions pass back to lgpio. Lgpio_export has to run before any line is claimed, read, written
 * or pulsed, since those calls go through Gpio_handle; SPI, serial and I2C each need only their
 * own init first.
 */
#include "kv_lgpio.h"

#include <lgpio.h>

#include <cstdio>

std::int32_t Gpio_handle = 0;
std::int32_t SPI_handle = 0;
std::int32_t UART_handle = 0;
std::int32_t I2C_handle = 0;

// Without a chip number this returns before touching Gpio_handle, so a caller must go by the -1
// and not by the handle.
int Lgpio_export(void) {
    const int chip = Lgpio_chip_number();
    if (chip < 0) {
        std::puts("The Raspberry PI model is not determine!");
        return -1;
    }
    const bool pi5 = chip == 4;

    // No fall-back from one chip to the other.
    Gpio_handle = lgGpiochipOpen(pi5 ? 4 : 0);
    if (Gpio_handle < 0) {
        std::puts(pi5 ? "gpiochip4 open failed" : "gpiochip0 open failed");
        return -1;
    }
    std::puts(pi5 ? "open pi 5 gpiochip" : "open pi gpiochip");
    return 0;
}

int Lgpio_set_pinmode(int pin, int mode) {
    if (mode == 1) {
        lgGpioClaimOutput(Gpio_handle, 0, pin, 0);
    } else if (mode == 0) {
        // The pull-up makes a line that nothing drives read 1, which the panel's busy wait takes
        // as busy.
        lgGpioClaimInput(Gpio_handle, LG_SET_PULL_UP, pin);
    }
    return 0;
}

// lgpio's errors are negative and the cast keeps their low 8 bits: -1 becomes 255, so a failed
// read counts as busy.
std::uint8_t Lgpio_read_pin(int pin) { return static_cast<std::uint8_t>(lgGpioRead(Gpio_handle, pin)); }

void Lgpio_write_pin(int pin, int level) { lgGpioWrite(Gpio_handle, pin, level); }

void LG_SPI_Init(int device, int channel, int speed) { SPI_handle = lgSpiOpen(device, channel, speed, 0); }

void Gpio_unexport(void) {
    lgSpiClose(SPI_handle);
    lgGpiochipClose(Gpio_handle);
}

// lguSleep takes seconds: 1500 ms becomes 1.5.
extern "C" void delay(unsigned int ms) { lguSleep(static_cast<double>(ms) / 1000.0); }

void LG_UART_Init(const char* device, int baud) { UART_handle = lgSerialOpen(device, baud, 0); }

void LG_UART_writebyte(std::uint8_t byte) { lgSerialWriteByte(UART_handle, byte); }

int LG_UART_readbyte(void) { return lgSerialReadByte(UART_handle); }

void LG_UART_writebytes(const char* buffer, int count) { lgSerialWrite(UART_handle, buffer, count); }

void LG_UART_readbytes(char* buffer, int count) { lgSerialRead(UART_handle, buffer, count); }

void LG_I2C_Init(std::uint8_t address) { I2C_handle = lgI2cOpen(1, address, 0); }

void LG_SPI_writebyte(std::uint8_t byte) {
    const char copy = static_cast<char>(byte);
    lgSpiWrite(SPI_handle, &copy, 1);
}

std::uint8_t LG_SPI_readbyte(void) {
    // Stays 0 when the read fails.
    char byte = 0;
    lgSpiRead(SPI_handle, &byte, 1);
    return static_cast<std::uint8_t>(byte);
}

void LG_SPI_write_bytes(const char* buffer, int count) { lgSpiWrite(SPI_handle, buffer, count); }

void LG_PWM(int pin, float frequency, float duty) { lgTxPwm(Gpio_handle, pin, frequency, duty, 0, 0); }
