// The lgpio board module of epaper_demo_lgpio: the GPIO chip, line claims and
// reads and writes, the SPI device, the millisecond sleep, the shut-down, and
// thin serial, I2C, SPI and PWM wrappers that the program does not call.
//
// Every lgpio call is made with the module's handle and its result is ignored
// unless stated; nothing here stops the program on a failure.
#pragma once

#include <cstdint>

#include "lgpio_chip_number.h"

// Panel lines in the Broadcom numbering of the 40-pin header.
inline constexpr int EPD_RST_PIN = 17;   // panel reset, output
inline constexpr int EPD_DC_PIN = 25;    // data/command select (0 command, 1 data), output
inline constexpr int EPD_BUSY_PIN = 24;  // panel busy (1 busy, 0 ready), input with pull-up

// All 0 until opened: a handle, or lgpio's negative error code.
extern std::int32_t Gpio_handle;
extern std::int32_t SPI_handle;
extern std::int32_t UART_handle;  // set only by LG_UART_Init
extern std::int32_t I2C_handle;   // set only by LG_I2C_Init

// The SPI device of the panel: device 0, chip select 0 (CE0), 8,000,000 bit/s, mode 0.
inline constexpr int EPD_SPI_DEVICE = 0;
inline constexpr int EPD_SPI_CHANNEL = 0;
inline constexpr int EPD_SPI_SPEED = 8000000;

// Opens that chip into Gpio_handle and says which; 0 when a chip was opened,
// -1 otherwise (the model not determined, said, and no chip opened).
int Lgpio_export(void);
// Mode 1 claims `pin` as an output driven to 0, mode 0 as an input with
// pull-up, any other mode claims nothing. Always returns 0.
int Lgpio_set_pinmode(int pin, int mode);
// The low 8 bits of the line read (a failed read is not 0).
std::uint8_t Lgpio_read_pin(int pin);
void Lgpio_write_pin(int pin, int level);
// SPI_handle = lgSpiOpen(device, channel, speed, 0), SPI mode 0.
void LG_SPI_Init(int device, int channel, int speed);
// Closes the SPI device, then the GPIO chip (which releases the lines).
void Gpio_unexport(void);

// A sleep of `ms` milliseconds through lguSleep.
extern "C" void delay(unsigned int ms);

// Spare wrappers: serial, I2C (bus 1), SPI and PWM.
void LG_UART_Init(const char* device, int baud);
void LG_UART_writebyte(std::uint8_t byte);
int LG_UART_readbyte(void);
void LG_UART_writebytes(const char* buffer, int count);
void LG_UART_readbytes(char* buffer, int count);
void LG_I2C_Init(std::uint8_t address);
void LG_SPI_writebyte(std::uint8_t byte);
std::uint8_t LG_SPI_readbyte(void);
void LG_SPI_write_bytes(const char* buffer, int count);
void LG_PWM(int pin, float frequency, float duty);
