// Band transfers (2in13_epd_rows.h): their own object in the core archive,
// linked only by what calls them.
#include "2in13_epd_rows.h"

#include <span>

#include "2in13_epd.h"
#include "epd_streams.h"
#include "row_shift_repack.h"

namespace {

using namespace epd_streams;

constexpr std::uint8_t low_byte(std::uint32_t value) { return static_cast<std::uint8_t>(value & 0xFF); }
constexpr std::uint8_t high_byte(std::uint32_t value) { return low_byte(value >> 8); }

// Scan direction 0x02 of EPD_HW_Init: byte columns from 15 down to 0, rows upward.
constexpr std::uint8_t kFirstColumn = 0x0F;
constexpr std::uint8_t kLastColumn = 0x00;

}  // namespace

void EPD_Write_Rows(std::uint8_t ram_command, const std::uint8_t* image, std::uint16_t first_row,
                    std::uint16_t last_row) {
    send(kColumnWindow, {kFirstColumn, kLastColumn});
    send(kRowWindow, {low_byte(first_row), high_byte(first_row), low_byte(last_row), high_byte(last_row)});
    send(kColumnCounter, {kFirstColumn});
    send(kRowCounter, {low_byte(first_row), high_byte(first_row)});
    command(ram_command);
    for (std::size_t row = first_row; row <= last_row; ++row) {
        const std::span<const std::uint8_t, kFrameRowBytes> bytes{image + row * kFrameRowBytes, kFrameRowBytes};
        for (std::size_t j = 0; j < kFrameRowBytes; ++j) ram_data(row_shift_repack(bytes, j));
    }
}

void EPD_Part_Rows(const std::uint8_t* image, std::uint16_t first_row, std::uint16_t last_row) {
    EPD_Write_Rows(kWriteRam24, image, first_row, last_row);
    send(0x3C, {0x80});
    EPD_Part_Update();
    EPD_Write_Rows(kWriteRam26, image, first_row, last_row);
}
