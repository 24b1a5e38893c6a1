/* The kernel front door's edge events on the busy line, from C under the
 * preload: a falling-edge request on GPIO 24, a reset pulse and 0x12 sent
 * through the GPIO and SPI ioctls; ppoll sleeps until the panel model lowers
 * busy and reports it, read gives one falling event for line 24, and then
 * nothing more comes (a ppoll with a timeout returns 0, poll with 0 too);
 * a buffer smaller than an event is EINVAL. Prints "edge events: ok". */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <linux/gpio.h>
#include <linux/spi/spidev.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#define CHECK(condition)                                                          \
    do {                                                                          \
        if (!(condition)) {                                                       \
            fprintf(stderr, "edge_events.c:%d: %s failed (errno %d)\n", __LINE__, \
                    #condition, errno);                                           \
            exit(1);                                                              \
        }                                                                         \
    } while (0)

static int request(int chip, unsigned offset, unsigned long long flags) {
    struct gpio_v2_line_request req;
    memset(&req, 0, sizeof req);
    req.offsets[0] = offset;
    req.num_lines = 1;
    req.config.flags = flags;
    strcpy(req.consumer, "edge test");
    CHECK(ioctl(chip, GPIO_V2_GET_LINE_IOCTL, &req) == 0);
    return req.fd;
}

static void set(int line, int level) {
    struct gpio_v2_line_values values = {.bits = (unsigned long long)level, .mask = 1};
    CHECK(ioctl(line, GPIO_V2_LINE_SET_VALUES_IOCTL, &values) == 0);
}

int main(void) {
    const int chip = open("/dev/gpiochip0", O_RDWR);
    CHECK(chip >= 0);
    const int reset = request(chip, 17, GPIO_V2_LINE_FLAG_OUTPUT);
    const int dc = request(chip, 25, GPIO_V2_LINE_FLAG_OUTPUT);
    const int busy = request(chip, 24, GPIO_V2_LINE_FLAG_INPUT | GPIO_V2_LINE_FLAG_EDGE_FALLING |
                                           GPIO_V2_LINE_FLAG_BIAS_PULL_UP);
    const int spi = open("/dev/spidev0.0", O_RDWR);
    CHECK(spi >= 0);
    set(reset, 0);
    usleep(10000);
    set(reset, 1);
    usleep(10000);
    set(dc, 0);
    const unsigned char soft_reset = 0x12;
    struct spi_ioc_transfer one;
    memset(&one, 0, sizeof one);
    one.tx_buf = (unsigned long)&soft_reset;
    one.len = 1;
    one.speed_hz = 8000000;
    one.bits_per_word = 8;
    CHECK(ioctl(spi, SPI_IOC_MESSAGE(1), &one) == 1);

    struct pollfd ready = {.fd = busy, .events = POLLIN};
    const struct timespec limit = {5, 0};
    CHECK(ppoll(&ready, 1, &limit, NULL) == 1);
    CHECK(ready.revents & POLLIN);
    char small[8];
    CHECK(read(busy, small, sizeof small) == -1 && errno == EINVAL);
    struct gpio_v2_line_event events[4];
    CHECK(read(busy, events, sizeof events) == (ssize_t)sizeof events[0]);
    CHECK(events[0].offset == 24);
    CHECK(events[0].id == GPIO_V2_LINE_EVENT_FALLING_EDGE);
    CHECK(events[0].seqno == 1 && events[0].line_seqno == 1);
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    const unsigned long long now_ns = (unsigned long long)now.tv_sec * 1000000000ull + (unsigned long long)now.tv_nsec;
    CHECK(events[0].timestamp_ns <= now_ns && events[0].timestamp_ns + 5000000000ull > now_ns);

    /* Busy is low now and stays low: no more events. */
    const struct timespec short_wait = {0, 20000000};
    CHECK(ppoll(&ready, 1, &short_wait, NULL) == 0);
    CHECK(poll(&ready, 1, 0) == 0);
    struct gpio_v2_line_values values = {.mask = 1};
    CHECK(ioctl(busy, GPIO_V2_LINE_GET_VALUES_IOCTL, &values) == 0 && values.bits == 0);
    puts("edge events: ok");
    return 0;
}
