// The panel driver: fixed command streams for the panel's controller, written
// through the link one byte at a time. One library serves both programs; the
// only difference inside it, the scan direction of EPD_HW_Init_GUI, is the
// program profile's link-time constant.
#include "2in13_epd.h"

#include <initializer_list>

#include "epd_program_profile.h"
#include "epd_stop.h"
#include "epd_streams.h"
#include "row_shift_repack.h"

namespace {

using namespace epd_streams;

constexpr std::uint8_t kLastColumn = 15;
constexpr std::uint16_t kLastRow = 249;

// Scan direction of EPD_HW_Init and EPD_HW_Init_Fast: columns down, rows up.
constexpr std::uint8_t kInitScanDirection = 0x02;

constexpr std::uint8_t low_byte(std::uint32_t value) { return static_cast<std::uint8_t>(value & 0xFF); }
constexpr std::uint8_t high_byte(std::uint32_t value) { return low_byte(value >> 8); }

// The full-panel window and counter starts run in the directions that the
// scan-direction byte names: bit 0 set counts byte columns upward, bit 1 set
// counts rows upward.
constexpr std::uint8_t first_column(std::uint8_t scan) { return (scan & 0x01) != 0 ? 0 : kLastColumn; }
constexpr std::uint8_t last_column(std::uint8_t scan) { return kLastColumn - first_column(scan); }
constexpr std::uint16_t first_row(std::uint8_t scan) { return (scan & 0x02) != 0 ? 0 : kLastRow; }
constexpr std::uint16_t last_row(std::uint8_t scan) { return kLastRow - first_row(scan); }

static_assert(first_column(kInitScanDirection) == 0x0F && first_row(kInitScanDirection) == 0);
static_assert(first_column(0x03) == 0x00 && first_row(0x03) == 0);
static_assert(first_column(0x01) == 0x00 && first_row(0x01) == 249 && last_row(0x01) == 0);

// Reset line low, pause 10, high, pause 10 (spin waits). A safe point comes
// before it, none inside it; the rising edge wakes a panel that was asleep.
void reset_pulse() {
    EPD_Stop_Point();
    EPD_RST_Write(0);
    delay_xms(10);
    EPD_RST_Write(1);
    if (epd_panel_state == EpdPanelState::Asleep) {
        epd_panel_state = EpdPanelState::Awake;
    }
    delay_xms(10);
}

// 0x12: the panel starts afresh, and is initialised from here on.
void start_afresh() {
    command(0x12);
    epd_panel_state = EpdPanelState::Awake;
}

// The opening of EPD_HW_Init and EPD_HW_Init_GUI: the reset pulse, 0x12 with a
// busy wait on each side, and 0x01 with the value 249, paced by delay (a 10 ms sleep
// in the lgpio program, the spin in the wiringPi program).
void reset_and_set_rows() {
    reset_pulse();
    Epaper_READBUSY();
    start_afresh();
    Epaper_READBUSY();
    command(0x01);
    delay(10);
    Epaper_Write_Data(low_byte(kLastRow));
    delay(10);
    Epaper_Write_Data(high_byte(kLastRow));
    delay(10);
    Epaper_Write_Data(0x00);
}

void send_scan_and_full_window(std::uint8_t scan) {
    send(kScanDirection, {scan});
    send(kColumnWindow, {first_column(scan), last_column(scan)});
    send(kRowWindow,
         {low_byte(first_row(scan)), high_byte(first_row(scan)), low_byte(last_row(scan)), high_byte(last_row(scan))});
}

void send_full_window_counters(std::uint8_t scan) {
    send(kColumnCounter, {first_column(scan)});
    send(kRowCounter, {low_byte(first_row(scan)), high_byte(first_row(scan))});
}

void refresh(std::uint8_t control) {
    send(kRefreshControl, {control});
    command(kRefreshStart);
    Epaper_READBUSY();
}

// A stored image through the row shift repack, each byte computed as it is
// sent; `inverted` for the second image into the 0x26 RAM.
void send_repacked(std::uint8_t ram_command, const std::uint8_t* image, bool inverted) {
    command(ram_command);
    for (std::size_t row = 0; row < kFrameRows; ++row) {
        const std::span<const std::uint8_t, kFrameRowBytes> bytes{image + row * kFrameRowBytes, kFrameRowBytes};
        for (std::size_t j = 0; j < kFrameRowBytes; ++j) {
            ram_data(inverted ? row_shift_repack_inverted(bytes, j) : row_shift_repack(bytes, j));
        }
    }
}

// A stored pair: the first image into the 0x24 RAM, the second inverted into
// the 0x26 RAM, both through the row shift repack.
void send_repacked_pair(const std::uint8_t* first_image, const std::uint8_t* second_image) {
    send_repacked(kWriteRam24, first_image, false);
    send_repacked(kWriteRam26, second_image, true);
}

// One partial window into the RAM of `ram_command` (0x24 or 0x26). All
// arithmetic wraps on 32 bits and the low byte of each value is sent. `row_f`
// is the first-row value F, `row_f_high` its high part (the two forms of
// window differ in it), `row_l` the last-row value L. The row window holds 249 minus each part; the row
// counter gets F itself.
void send_window(std::uint8_t ram_command, std::uint32_t window_x, std::uint32_t row_f, std::uint32_t row_f_high,
                 std::uint32_t row_l, const std::uint8_t* window_image, std::uint32_t window_rows,
                 std::uint32_t window_width) {
    const std::uint32_t first_col = 15u - window_x / 8u;
    const std::uint32_t last_col = 16u - window_x / 8u - window_width / 8u;
    const std::uint32_t row_f_low = row_f % 256u;
    const std::uint32_t row_l_low = row_l % 256u;
    const std::uint32_t row_l_high = row_l / 256u;

    send(kColumnWindow, {low_byte(first_col), low_byte(last_col)});
    send(kRowWindow, {low_byte(249u - row_f_low), low_byte(249u - row_f_high), low_byte(249u - row_l_low),
                      low_byte(249u - row_l_high)});
    send(kColumnCounter, {low_byte(first_col)});
    send(kRowCounter, {low_byte(row_f_low), low_byte(row_f_high)});

    command(ram_command);
    const std::uint32_t image_bytes = window_rows * window_width / 8u;
    for (std::uint32_t i = 0; i < image_bytes; ++i) {
        ram_data(window_image[i]);
    }
}

// A window of the five-window form starts one row earlier (F = y - 1); its
// high part is taken from F only for y above 255, so y 0 gives 0, not 0xFF.
struct WindowOfFive {
    std::uint32_t x, y;
    const std::uint8_t* image;
};

void send_window_of_five(std::uint8_t ram_command, const WindowOfFive& window, std::uint32_t window_rows,
                         std::uint32_t window_width) {
    const std::uint32_t row_f = window.y - 1u;
    const std::uint32_t row_f_high = window.y > 255u ? row_f / 256u : 0u;
    send_window(ram_command, window.x, row_f, row_f_high, window.y + window_rows - 1u, window.image, window_rows,
                window_width);
}

}  // namespace

void EPD_HW_Init(void) {
    reset_and_set_rows();
    send_scan_and_full_window(kInitScanDirection);
    send_full_window_counters(kInitScanDirection);
    send(0x3C, {0x05});
    send(0x21, {0x00, 0x80});
    send(0x18, {0x80});
    Epaper_READBUSY();
}

// No busy wait before 0x12, the value 295 in 0x01 without pauses, and two refreshes
// on whatever the RAMs hold.
void EPD_HW_Init_Fast(void) {
    reset_pulse();
    start_afresh();
    Epaper_READBUSY();
    send(0x01, {0x27, 0x01, 0x00});
    send_scan_and_full_window(kInitScanDirection);
    send(0x18, {0x80});
    refresh(0xB1);
    send_full_window_counters(kInitScanDirection);
    send(0x1A, {0x64, 0x00});
    refresh(0x91);
}

void EPD_HW_Init_GUI(void) {
    const std::uint8_t scan = epd_profile::kGuiScanDirection;
    reset_and_set_rows();
    send_scan_and_full_window(scan);
    send(0x3C, {0x05});
    send(0x18, {0x80});
    send_full_window_counters(scan);
    Epaper_READBUSY();
}

void EPD_Update(void) { refresh(0xF7); }

void EPD_Update_Fast(void) { refresh(0xC7); }

void EPD_Update_BaseMap(void) { refresh(0xF4); }

void EPD_Part_Update(void) { refresh(0xFF); }

// No busy wait: the panel goes to sleep during the pause.
void EPD_DeepSleep(void) {
    send(kDeepSleep, {0x01});
    epd_panel_state = EpdPanelState::Asleep;
    delay_xms(100);
}

void EPD_WhiteScreen_White(void) {
    fill_ram(kWriteRam24, 0xFF);
    fill_ram(kWriteRam26, 0x00);
    EPD_Update();
}

void EPD_Display(const std::uint8_t* bw_plane, const std::uint8_t* rw_plane) {
    command(kWriteRam24);
    for (std::size_t i = 0; i < kFrameBytes; ++i) {
        ram_data(bw_plane[i]);
    }
    command(kWriteRam26);
    for (std::size_t i = 0; i < kFrameBytes; ++i) {
        ram_data(static_cast<std::uint8_t>(~rw_plane[i]));
    }
    EPD_Update();
}

void EPD_WhiteScreen_ALL(const std::uint8_t* first_image, const std::uint8_t* second_image) {
    send_repacked_pair(first_image, second_image);
    EPD_Update();
}

void EPD_WhiteScreen_ALL_Fast(const std::uint8_t* first_image, const std::uint8_t* second_image) {
    send_repacked_pair(first_image, second_image);
    EPD_Update_Fast();
}

// Leaves both RAMs holding the repacked first image, the base for the partial
// refreshes; a second busy wait follows the base-map refresh, and no refresh
// follows the last load.
void EPD_SetRAMValue_BaseMap(const std::uint8_t* first_image, const std::uint8_t* second_image) {
    send_repacked_pair(first_image, second_image);
    EPD_Update_BaseMap();
    Epaper_READBUSY();
    send_repacked(kWriteRam26, first_image, false);
}

void EPD_Dis_Part(std::uint32_t window_x, std::uint32_t window_y, const std::uint8_t* window_image,
                  std::uint32_t window_rows, std::uint32_t window_width) {
    reset_pulse();  // no busy wait and no 0x12 after it
    send(0x3C, {0x80});
    send_window(kWriteRam24, window_x, window_y, window_y / 256u, window_y + window_rows - 1u, window_image,
                window_rows, window_width);
    EPD_Part_Update();
}

// One reset pulse, one 0x3C and one refresh for all five windows, which are
// sent whole in argument order. After the refresh the same windows go to the
// 0x26 RAM too: a partial refresh drives only the pixels where the 0x24 RAM
// differs from the 0x26 RAM, and the controller keeps the 0x26 RAM as written
// (its RAM ping-pong is off at power-on), so without this the next refresh
// would compare with the base map and leave ghosts of earlier digits.
void EPD_Dis_Part_myself(std::uint32_t window1_x, std::uint32_t window1_y, const std::uint8_t* window1_image,
                         std::uint32_t window2_x, std::uint32_t window2_y, const std::uint8_t* window2_image,
                         std::uint32_t window3_x, std::uint32_t window3_y, const std::uint8_t* window3_image,
                         std::uint32_t window4_x, std::uint32_t window4_y, const std::uint8_t* window4_image,
                         std::uint32_t window5_x, std::uint32_t window5_y, const std::uint8_t* window5_image,
                         std::uint32_t window_rows, std::uint32_t window_width) {
    const WindowOfFive windows[] = {{window1_x, window1_y, window1_image},
                                    {window2_x, window2_y, window2_image},
                                    {window3_x, window3_y, window3_image},
                                    {window4_x, window4_y, window4_image},
                                    {window5_x, window5_y, window5_image}};
    reset_pulse();
    send(0x3C, {0x80});
    for (const WindowOfFive& window : windows) {
        send_window_of_five(kWriteRam24, window, window_rows, window_width);
    }
    EPD_Part_Update();
    for (const WindowOfFive& window : windows) {
        send_window_of_five(kWriteRam26, window, window_rows, window_width);
    }
}
