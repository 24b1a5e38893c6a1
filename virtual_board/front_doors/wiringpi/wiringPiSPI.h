/* Stand-in for wiringPiSPI.h on the virtual board. */
#ifndef EPD_VIRTUAL_WIRINGPISPI_H
#define EPD_VIRTUAL_WIRINGPISPI_H

#ifdef __cplusplus
extern "C" {
#endif

int wiringPiSPISetup(int channel, int speed);
int wiringPiSPIDataRW(int channel, unsigned char* data, int len);

#ifdef __cplusplus
}
#endif

#endif
