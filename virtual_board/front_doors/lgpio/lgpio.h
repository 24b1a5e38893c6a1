/* Stand-in for lgpio.h on the virtual board: the part of the lgpio API that
 * the programs call, declared as the real header declares it. */
#ifndef EPD_VIRTUAL_LGPIO_H
#define EPD_VIRTUAL_LGPIO_H

#define LG_SET_PULL_UP 32
#define LG_SET_PULL_DOWN 64
#define LG_SET_PULL_NONE 128

#ifdef __cplusplus
extern "C" {
#endif

int lgGpiochipOpen(int gpioDev);
int lgGpiochipClose(int handle);
int lgGpioClaimOutput(int handle, int lFlags, int gpio, int level);
int lgGpioClaimInput(int handle, int lFlags, int gpio);
int lgGpioRead(int handle, int gpio);
int lgGpioWrite(int handle, int gpio, int level);
int lgSpiOpen(int spiDev, int spiChan, int spiBaud, int spiFlags);
int lgSpiClose(int handle);
int lgSpiWrite(int handle, const char* txBuf, int count);
int lgSpiRead(int handle, char* rxBuf, int count);
void lguSleep(double sleepSecs);
int lgSerialOpen(const char* serDev, int serBaud, int serFlags);
int lgSerialWriteByte(int handle, int byteVal);
int lgSerialReadByte(int handle);
int lgSerialWrite(int handle, const char* txBuf, int count);
int lgSerialRead(int handle, char* rxBuf, int count);
int lgI2cOpen(int i2cDev, int i2cAddr, int i2cFlags);
int lgTxPwm(int handle, int gpio, float pwmFrequency, float pwmDutyCycle, int pwmOffset, int pwmCycles);

#ifdef __cplusplus
}
#endif

#endif
