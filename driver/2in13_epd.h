// Panel driver of the 2.13-inch 122 x 250 black/white/red panel: the command
// streams for initialisation, refresh, sleep, full-frame and window transfers.
//
// Every function writes its fixed stream through the link (epd_link.h) and
// keeps no state between calls. Image arguments are only read, during the call.
#pragma once

#include <cstdint>

#include "epd_link.h"

// Initialisations: each opens a panel cycle with the reset pulse.
void EPD_HW_Init(void);
void EPD_HW_Init_Fast(void);
void EPD_HW_Init_GUI(void);

// Refresh triggers: 0x22 with the control byte, 0x20, busy wait.
void EPD_Update(void);          // 0xF7, full refresh
void EPD_Update_Fast(void);     // 0xC7, fast refresh
void EPD_Update_BaseMap(void);  // 0xF4, base-map refresh
void EPD_Part_Update(void);     // 0xFF, partial refresh

void EPD_DeepSleep(void);

void EPD_WhiteScreen_White(void);
// Only for epaper_demo_lgpio, which never calls it (its own object in the
// core archive, 2in13_epd_white_fast.cpp).
void EPD_WhiteScreen_White_Fast(void);

// Full frames: 4000 bytes each, 250 rows of 16 bytes.
void EPD_Display(const std::uint8_t* bw_plane, const std::uint8_t* rw_plane);
void EPD_WhiteScreen_ALL(const std::uint8_t* first_image, const std::uint8_t* second_image);
void EPD_WhiteScreen_ALL_Fast(const std::uint8_t* first_image, const std::uint8_t* second_image);
void EPD_SetRAMValue_BaseMap(const std::uint8_t* first_image, const std::uint8_t* second_image);

// Partial windows: images of window_rows rows of window_width / 8 bytes.
void EPD_Dis_Part(std::uint32_t window_x, std::uint32_t window_y, const std::uint8_t* window_image,
                  std::uint32_t window_rows, std::uint32_t window_width);
void EPD_Dis_Part_myself(std::uint32_t window1_x, std::uint32_t window1_y, const std::uint8_t* window1_image,
                         std::uint32_t window2_x, std::uint32_t window2_y, const std::uint8_t* window2_image,
                         std::uint32_t window3_x, std::uint32_t window3_y, const std::uint8_t* window3_image,
                         std::uint32_t window4_x, std::uint32_t window4_y, const std::uint8_t* window4_image,
                         std::uint32_t window5_x, std::uint32_t window5_y, const std::uint8_t* window5_image,
                         std::uint32_t window_rows, std::uint32_t window_width);
