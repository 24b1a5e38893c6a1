// The board that EPD_VIRTUAL_BOARD picks for every front door: pi4 (the
// default), pi5, or pi5-no-chip4 (a Pi 5 without the /dev/gpiochip4 link);
// which GPIO chips it has, and the texts of its /proc/cpuinfo and device-tree
// model, so that a program finds the same board through the lgpio stand-in
// in-process as through the kernel front door.
#pragma once

#include <cstddef>
#include <string_view>

namespace played_board {

enum class BoardKind { Pi4, Pi5, Pi5NoChip4 };

// The board played, as EPD_VIRTUAL_BOARD names it now (in-process tests
// change it between cases).
BoardKind board_kind();
// Once a process, to standard error: an EPD_VIRTUAL_BOARD that names no
// board (pi4 is played).
void warn_unknown_board();

// Whether /dev/gpiochipN exists: gpiochip0 on every board (the BCM2711 on a
// Pi 4, the RP1 on a Pi 5), gpiochip4 on a Pi 5 with its link.
bool chip_exists(int number);

// /proc/cpuinfo of the board played; its model as /proc/device-tree/model
// gives it (ending in a NUL, as the firmware writes it).
std::string_view cpuinfo();
std::string_view device_tree_model();

// The most bytes one SPI message may carry: spidev's buffer, as its module
// parameter bufsiz gives it (/sys/module/spidev/parameters/bufsiz). 4096, as
// on Raspberry Pi OS, unless EPD_VIRTUAL_SPI_BUFSIZ names another number
// from 1 to 65536 (one that does not is said once on standard error, and
// 4096 taken).
std::size_t spi_buffer_size();

// The board's text for `path` (/proc/cpuinfo, /proc/device-tree/model,
// /sys/firmware/devicetree/base/model or /sys/module/spidev/parameters/bufsiz),
// or nothing (data() null) for any other.
std::string_view text_file(std::string_view path);

}  // namespace played_board
