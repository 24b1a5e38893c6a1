/* Stand-in for wiringPi.h on the virtual board: the part of the wiringPi API
 * that the programs call, declared as the real header declares it. */
#ifndef EPD_VIRTUAL_WIRINGPI_H
#define EPD_VIRTUAL_WIRINGPI_H

#define INPUT 0
#define OUTPUT 1
#define PUD_OFF 0
#define PUD_DOWN 1
#define PUD_UP 2
#define LOW 0
#define HIGH 1

#ifdef __cplusplus
extern "C" {
#endif

int wiringPiSetup(void);
void pinMode(int pin, int mode);
void pullUpDnControl(int pin, int pud);
void digitalWrite(int pin, int value);
int digitalRead(int pin);
void delay(unsigned int howLong);

#ifdef __cplusplus
}
#endif

#endif
