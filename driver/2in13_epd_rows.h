// Band transfers for programs that keep the glass's whole picture (the
// library libepaper): rows of a stored image (the glass's columns) into one
// RAM, and the partial refresh of a band that leaves the old-picture RAM
// (0x26) equal to the glass. The demos never call them.
#pragma once

#include <cstdint>

// Rows first_row to last_row (0 to 249, first_row <= last_row) of a stored
// image of 250 rows of 16 bytes, through the row shift repack, into the RAM
// of `ram_command` (0x24 or 0x26): the window is set to those rows and all 16
// byte columns in the scan direction of EPD_HW_Init (0x02), the counters to
// its start. The panel must be initialised with EPD_HW_Init.
void EPD_Write_Rows(std::uint8_t ram_command, const std::uint8_t* image, std::uint16_t first_row,
                    std::uint16_t last_row);

// The rows into the 0x24 RAM, the border waveform of the partial refresh
// (0x3C 0x80), the partial refresh, then the same rows into the 0x26 RAM:
// the controller keeps the 0x26 RAM as written, so the next partial refresh
// compares with what the glass shows. The 0x26 RAM must already equal the
// glass outside the rows.
void EPD_Part_Rows(const std::uint8_t* image, std::uint16_t first_row, std::uint16_t last_row);
