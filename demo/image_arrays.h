// The pictures the demo sends to the panel (generated, see tools/imagegen).
//
// One bit a pixel, MSB first, set bit white. Picture column p is stored row p;
// picture line q is bit q of that row.
#pragma once

#include <cstdint>

// Full-frame images: 250 rows of 16 bytes.
extern const std::uint8_t gImage_0[4000];
extern const std::uint8_t gImage_1[4000];
extern const std::uint8_t gImage_2[4000];
extern const std::uint8_t gImage_3[4000];
extern const std::uint8_t gImage_basemap0[4000];
extern const std::uint8_t gImage_basemap1[4000];

// Window images: 32 rows of 8 bytes; Num holds the digits 0 to 9.
extern const std::uint8_t Num[2560];
extern const std::uint8_t gImage_numdot[256];
extern const std::uint8_t gImage_white[256];

// Small digit images: 32 rows of 4 bytes.
extern const std::uint8_t gImage_num1[128];
extern const std::uint8_t gImage_num2[128];
extern const std::uint8_t gImage_num3[128];
extern const std::uint8_t gImage_num4[128];
extern const std::uint8_t gImage_num5[128];
extern const std::uint8_t gImage_num6[128];
extern const std::uint8_t gImage_num7[128];
extern const std::uint8_t gImage_num8[128];
extern const std::uint8_t gImage_num9[128];
