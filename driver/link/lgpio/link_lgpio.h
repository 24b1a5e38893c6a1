// What the lgpio link offers beyond the link contract (epd_link.h), for a
// tool that sets the link up itself and says what it finds in its own words.
#pragma once

// Set-up as EPD_GPIO_Init does it, on GPIO chip `chip` (Lgpio_chip_number()
// gives the programs' choice) and without a message: the chip opened into
// Gpio_handle, the three panel lines claimed, the SPI device opened. True
// when the chip and the SPI device opened; EPD_Link_State says the same.
bool EPD_GPIO_Init_Quiet(int chip);
