/* The kernel front door driven as a program on a Pi would drive the kernel:
 * open, ioctl and close on /dev/gpiochipN and /dev/spidev0.0, no library in
 * between. Run with libepd_virtual_kernel.so in LD_PRELOAD.
 *
 *   kernel_ioctls pi4|pi5|pi5-no-chip4|chip-open|spi-open|denied|line-used
 *
 * names the board (EPD_VIRTUAL_BOARD) or fault (EPD_VIRTUAL_FAULTS) the run
 * was started with. The pi4 run also sends SPI messages whose wire.log and
 * VCD a second test reads back. Prints each failed check and a closing
 * "N passed, N failed"; exits 1 if any check failed. */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <linux/gpio.h>
#include <linux/spi/spidev.h>
#include <pthread.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

static int passed, failed;

// Does not return early or exit on a failure. The errno printed is whatever the last failing call
// left, so it explains the failure only when the condition was about a call that sets it, not when
// a value merely differed.
static void check(int ok, const char* what, int line) {
    if (ok) {
        ++passed;
    } else {
        ++failed;
        printf("FAILED line %d: %s (errno %d %s)\n", line, what, errno, strerror(errno));
    }
}
// The comparison with 0 reduces any condition to 0 or 1 before it is passed as an int. Flag tests
// here are 64 bits wide, and a flag in the upper half would otherwise be cut off and count as a
// failure. The condition is evaluated once, so calls with side effects can stand inside it.
#define CHECK(condition) check((condition) != 0, #condition, __LINE__)
/* The call fails with -1 and errno `error`. */
#define CHECK_ERRNO(call, error) \
    do { \
        errno = 0; \
        int result_ = (call); \
        check(result_ == -1 && errno == (error), #call " fails with " #error, __LINE__); \
    } while (0)

/* --- GPIO --------------------------------------------------------------- */

static struct gpio_v2_line_request one_line(unsigned offset, uint64_t flags) {
    struct gpio_v2_line_request req;
    // Padding and unused attributes must be zero, or the request is refused with EINVAL, as the
    // "padding" case further down checks. Clearing the whole struct first lets callers set only
    // what they need.
    memset(&req, 0, sizeof req);
    req.num_lines = 1;
    req.offsets[0] = offset;
    req.config.flags = flags;
    strcpy(req.consumer, "kernel_ioctls");
    return req;
}

/* A request's fd, or -1. */
static int request(int chip, struct gpio_v2_line_request* req) {
    // The struct is both input and output: on success the ioctl stores the new descriptor in
    // req->fd. The caller owns that descriptor, and closing it releases the lines.
    return ioctl(chip, GPIO_V2_GET_LINE_IOCTL, req) == 0 ? req->fd : -1;
}

static int get_values(int fd, uint64_t mask, uint64_t* bits) {
    struct gpio_v2_line_values values = {.bits = 0, .mask = mask};
    const int result = ioctl(fd, GPIO_V2_LINE_GET_VALUES_IOCTL, &values);
    *bits = values.bits;
    return result;
}

// Only lines whose mask bit is set change; the others keep their level. The bits are numbered by
// position in the request, as in get_values.
static int set_values(int fd, uint64_t mask, uint64_t bits) {
    struct gpio_v2_line_values values = {.bits = bits, .mask = mask};
    return ioctl(fd, GPIO_V2_LINE_SET_VALUES_IOCTL, &values);
}

// The ioctl's result goes out through the pointer because the struct takes the return value. The
// struct is worth reading only when *result is 0; after -1, errno is still the ioctl's, and
// callers test it at once.
static struct gpio_v2_line_info line_info(int chip, unsigned offset, int* result) {
    struct gpio_v2_line_info info;
    memset(&info, 0, sizeof info);
    info.offset = offset;
    *result = ioctl(chip, GPIO_V2_GET_LINEINFO_IOCTL, &info);
    return info;
}

static void check_chip_info(int chip, unsigned lines, const char* label) {
    struct gpiochip_info info;
    // A fill that is not zero makes the string checks mean something: name and label compare equal
    // only if the call wrote them together with their terminating zero.
    memset(&info, 0xAB, sizeof info);
    CHECK(ioctl(chip, GPIO_GET_CHIPINFO_IOCTL, &info) == 0);
    CHECK(info.lines == lines);
    CHECK(strcmp(info.name, "gpiochip0") == 0);
    CHECK(strcmp(info.label, label) == 0);
}

/* Reset (17) driven high and data/command (25) low in one request, kept
 * open for the SPI part: returns its fd. */
static int check_line_requests(int chip) {
    int result;
    struct gpio_v2_line_info info = line_info(chip, 17, &result);
    CHECK(result == 0 && strcmp(info.name, "GPIO17") == 0 && !(info.flags & GPIO_V2_LINE_FLAG_USED));
    info = line_info(chip, 8, &result);  // CE0, held by the SPI driver
    CHECK(result == 0 && (info.flags & GPIO_V2_LINE_FLAG_USED) && strcmp(info.consumer, "spi0 CS0") == 0);
    // The chip has 58 lines, offsets 0 to 57, so 58 is the first one out of range.
    line_info(chip, 58, &result);
    CHECK(result == -1 && errno == EINVAL);
    // The previous calls filled info with a name, flags and perhaps a consumer. Clearing it leaves
    // the padding word as the only thing wrong, so the EINVAL can come from nothing else.
    memset(&info, 0, sizeof info);
    info.offset = 17;
    info.padding[1] = 1;
    CHECK_ERRNO(ioctl(chip, GPIO_V2_GET_LINEINFO_IOCTL, &info), EINVAL);

    /* Two outputs, initial values from the output-values attribute. */
    struct gpio_v2_line_request req = one_line(17, GPIO_V2_LINE_FLAG_OUTPUT);
    req.num_lines = 2;
    req.offsets[1] = 25;
    // One attribute serves both lines: its mask 0x3 picks the first and second offsets, and its
    // values give a level to each picked line by the same bit positions.
    req.config.num_attrs = 1;
    req.config.attrs[0].attr.id = GPIO_V2_LINE_ATTR_ID_OUTPUT_VALUES;
    req.config.attrs[0].attr.values = 0x1;  // 17 high, 25 low
    req.config.attrs[0].mask = 0x3;
    const int outputs = request(chip, &req);
    CHECK(outputs >= 0 && outputs != chip);
    uint64_t bits = 0;
    CHECK(get_values(outputs, 0x3, &bits) == 0 && bits == 0x1);
    CHECK(set_values(outputs, 0x2, 0x2) == 0);
    CHECK(get_values(outputs, 0x3, &bits) == 0 && bits == 0x3);
    CHECK(set_values(outputs, 0x2, 0x0) == 0);
    CHECK(get_values(outputs, 0x2, &bits) == 0 && bits == 0x0);
    // A mask that selects no line of the request is an error, not a call that does nothing.
    CHECK_ERRNO(set_values(outputs, 0, 0), EINVAL);
    CHECK_ERRNO(get_values(outputs, 0, &bits), EINVAL);
    info = line_info(chip, 17, &result);
    CHECK(result == 0 && (info.flags & GPIO_V2_LINE_FLAG_USED) && (info.flags & GPIO_V2_LINE_FLAG_OUTPUT) &&
          strcmp(info.consumer, "kernel_ioctls") == 0);

    /* Lines that are taken. */
    struct gpio_v2_line_request again = one_line(17, GPIO_V2_LINE_FLAG_OUTPUT);
    CHECK_ERRNO(ioctl(chip, GPIO_V2_GET_LINE_IOCTL, &again), EBUSY);
    struct gpio_v2_line_request ce0 = one_line(8, GPIO_V2_LINE_FLAG_OUTPUT);
    CHECK_ERRNO(ioctl(chip, GPIO_V2_GET_LINE_IOCTL, &ce0), EBUSY);
    struct gpio_v2_line_request twice = one_line(5, GPIO_V2_LINE_FLAG_INPUT);
    twice.num_lines = 2;
    twice.offsets[1] = 5;
    CHECK_ERRNO(ioctl(chip, GPIO_V2_GET_LINE_IOCTL, &twice), EBUSY);

    /* Inputs: the bias decides what an undriven line reads. */
    static const struct {
        unsigned offset;
        uint64_t flags;
        uint64_t reads;
    } inputs[] = {
        {5, GPIO_V2_LINE_FLAG_INPUT | GPIO_V2_LINE_FLAG_BIAS_PULL_UP, 1},
        {6, GPIO_V2_LINE_FLAG_INPUT | GPIO_V2_LINE_FLAG_BIAS_PULL_DOWN, 0},
        {12, GPIO_V2_LINE_FLAG_INPUT | GPIO_V2_LINE_FLAG_BIAS_PULL_UP | GPIO_V2_LINE_FLAG_ACTIVE_LOW, 0},
        {13, GPIO_V2_LINE_FLAG_INPUT | GPIO_V2_LINE_FLAG_BIAS_DISABLED | GPIO_V2_LINE_FLAG_ACTIVE_LOW, 1},
        {56, GPIO_V2_LINE_FLAG_INPUT | GPIO_V2_LINE_FLAG_BIAS_PULL_UP, 1},  // beyond the header
    };
    for (size_t i = 0; i < sizeof inputs / sizeof inputs[0]; ++i) {
        struct gpio_v2_line_request in = one_line(inputs[i].offset, inputs[i].flags);
        const int fd = request(chip, &in);
        CHECK(fd >= 0);
        CHECK(get_values(fd, 0x1, &bits) == 0 && bits == inputs[i].reads);
        // An input can be read but not driven: the same call that works on an output fails with
        // EPERM.
        CHECK_ERRNO(set_values(fd, 0x1, 0x1), EPERM);
        CHECK(close(fd) == 0);
    }

    /* An input turned into an output by SET_CONFIG, and released by close. */
    struct gpio_v2_line_request in = one_line(22, GPIO_V2_LINE_FLAG_INPUT | GPIO_V2_LINE_FLAG_BIAS_PULL_DOWN);
    const int fd22 = request(chip, &in);
    CHECK(fd22 >= 0);
    struct gpio_v2_line_config config;
    // SET_CONFIG takes a complete new configuration for the lines of the descriptor, so everything
    // not meant to be set must be zero here too.
    memset(&config, 0, sizeof config);
    config.flags = GPIO_V2_LINE_FLAG_OUTPUT;
    config.num_attrs = 1;
    config.attrs[0].attr.id = GPIO_V2_LINE_ATTR_ID_OUTPUT_VALUES;
    config.attrs[0].attr.values = 1;
    config.attrs[0].mask = 1;
    CHECK(ioctl(fd22, GPIO_V2_LINE_SET_CONFIG_IOCTL, &config) == 0);
    CHECK(get_values(fd22, 0x1, &bits) == 0 && bits == 1);
    // The valid output attribute stays in place; only the two contradicting directions make this
    // configuration fail.
    config.flags = GPIO_V2_LINE_FLAG_INPUT | GPIO_V2_LINE_FLAG_OUTPUT;
    CHECK_ERRNO(ioctl(fd22, GPIO_V2_LINE_SET_CONFIG_IOCTL, &config), EINVAL);
    CHECK_ERRNO(ioctl(fd22, GPIO_GET_CHIPINFO_IOCTL, &config), EINVAL);  // a chip ioctl on a request
    CHECK(close(fd22) == 0);
    info = line_info(chip, 22, &result);
    CHECK(result == 0 && !(info.flags & GPIO_V2_LINE_FLAG_USED));
    // The struct is used a second time: flags and offset are still those of the input request, and
    // the call replaces the old descriptor in in.fd with the new one, which is then closed.
    CHECK(request(chip, &in) >= 0);  // free again
    close(in.fd);

    /* Malformed requests. */
    static const struct {
        const char* what;
        // A request can hold 64 lines at most, so 65 is the first count too large. Only the count
        // is raised; the offsets array is not written past its first element.
        unsigned num_lines;
        unsigned offset;
        uint64_t flags;
        int padding;
    } bad[] = {
        {"no lines", 0, 5, GPIO_V2_LINE_FLAG_INPUT, 0},
        {"65 lines", 65, 5, GPIO_V2_LINE_FLAG_INPUT, 0},
        {"line beyond the chip", 1, 58, GPIO_V2_LINE_FLAG_INPUT, 0},
        {"input and output", 1, 5, GPIO_V2_LINE_FLAG_INPUT | GPIO_V2_LINE_FLAG_OUTPUT, 0},
        {"bias without direction", 1, 5, GPIO_V2_LINE_FLAG_BIAS_PULL_UP, 0},
        {"two biases", 1, 5,
         GPIO_V2_LINE_FLAG_INPUT | GPIO_V2_LINE_FLAG_BIAS_PULL_UP | GPIO_V2_LINE_FLAG_BIAS_PULL_DOWN, 0},
        {"edge on an output", 1, 5, GPIO_V2_LINE_FLAG_OUTPUT | GPIO_V2_LINE_FLAG_EDGE_RISING, 0},
        {"open drain on an input", 1, 5, GPIO_V2_LINE_FLAG_INPUT | GPIO_V2_LINE_FLAG_OPEN_DRAIN, 0},
        {"unknown flag", 1, 5, GPIO_V2_LINE_FLAG_INPUT | (1ull << 20), 0},
        {"padding", 1, 5, GPIO_V2_LINE_FLAG_INPUT, 1},
    };
    for (size_t i = 0; i < sizeof bad / sizeof bad[0]; ++i) {
        struct gpio_v2_line_request req_bad = one_line(bad[i].offset, bad[i].flags);
        req_bad.num_lines = bad[i].num_lines;
        req_bad.padding[2] = (uint32_t)bad[i].padding;
        // Cleared for each row, so that an EINVAL left by the row before cannot make this one
        // pass.
        errno = 0;
        const int ok = ioctl(chip, GPIO_V2_GET_LINE_IOCTL, &req_bad) == -1 && errno == EINVAL;
        // Calls check directly to print the row's own name; all rows share one line number, which
        // would not tell them apart.
        check(ok, bad[i].what, __LINE__);
    }
    CHECK_ERRNO(ioctl(chip, _IOR(0xB4, 0x7F, uint32_t), &bits), EINVAL);  // unknown ioctl
    return outputs;
}

/* Lines toggled from several threads at once, each on its own request. */
struct toggler {
    int chip;
    unsigned offset;
    // Rounds that failed or read back the wrong level, or -1 if the line could not be requested.
    // Either way it is not 0, which is what check_threads tests. Each thread writes only its own
    // struct.
    int mismatches;
};

static void* toggle(void* arg) {
    struct toggler* t = arg;
    struct gpio_v2_line_request req = one_line(t->offset, GPIO_V2_LINE_FLAG_OUTPUT);
    // The chip descriptor is shared by all the threads, but the line request made here is private
    // to this one.
    const int fd = request(t->chip, &req);
    if (fd < 0) {
        t->mismatches = -1;
        return NULL;
    }
    for (int i = 0; i < 2000; ++i) {
        uint64_t bits = 2;
        // The level alternates 0, 1, 0, 1 and is read back at once. No other thread uses this
        // line, so any difference means that simultaneous calls disturbed each other.
        if (set_values(fd, 1, (uint64_t)(i & 1)) != 0 || get_values(fd, 1, &bits) != 0 || bits != (uint64_t)(i & 1))
            ++t->mismatches;
    }
    close(fd);
    return NULL;
}

static void check_threads(int chip) {
    // Four different lines, none of them held by the 17 and 25 request, so no thread should get
    // EBUSY. The array lives on this stack, so the threads must be joined before the function
    // returns.
    struct toggler togglers[4] = {{chip, 26, 0}, {chip, 27, 0}, {chip, 19, 0}, {chip, 20, 0}};
    pthread_t threads[4];
    for (int i = 0; i < 4; ++i) CHECK(pthread_create(&threads[i], NULL, toggle, &togglers[i]) == 0);
    for (int i = 0; i < 4; ++i) {
        // The join comes before the read: only then is the thread's count final and visible here.
        pthread_join(threads[i], NULL);
        CHECK(togglers[i].mismatches == 0);
    }
}

/* --- SPI ---------------------------------------------------------------- */

static struct spi_ioc_transfer transfer(const uint8_t* tx, uint8_t* rx, unsigned len) {
    struct spi_ioc_transfer t;
    // Zero speed_hz and bits_per_word mean that the device's current settings apply, so a caller
    // sets them only to override a single transfer. The struct keeps just the addresses, so the
    // buffers must live until the ioctl returns.
    memset(&t, 0, sizeof t);
    t.tx_buf = (uintptr_t)tx;
    t.rx_buf = (uintptr_t)rx;
    t.len = len;
    return t;
}

/* The SPI part, with data/command on line 25 of `dc` (bit 1 of its request).
 * What reaches the panel, as the second test expects it:
 *   cmd 44 | data 00 0F (one assertion of two transfers)
 *   cmd 45 | data 00 00 | data F9 00 (cs_change after the first transfer)
 *   cmd 4E at 32 MHz | data 00 (no tx_buf)
 *   cmd 4F | data 00 00 in mode 3 | data at 16 bits a word */
static void check_spi(int dc) {
    const int spi = open("/dev/spidev0.0", O_RDWR);
    CHECK(spi >= 0);
    // Starts at a value the device should not report, so that reading 0 proves the call stored
    // something. The later read-backs clear or change their variable first for the same reason.
    uint8_t mode8 = 0xFF;
    uint32_t mode32 = 0xFFFF, hz = 0;
    uint8_t bits = 0;
    CHECK(ioctl(spi, SPI_IOC_RD_MODE, &mode8) == 0 && mode8 == 0);
    CHECK(ioctl(spi, SPI_IOC_RD_MAX_SPEED_HZ, &hz) == 0 && hz == 125000000);
    mode8 = SPI_MODE_0;
    CHECK(ioctl(spi, SPI_IOC_WR_MODE, &mode8) == 0);
    bits = 8;
    CHECK(ioctl(spi, SPI_IOC_WR_BITS_PER_WORD, &bits) == 0);
    hz = 8000000;
    CHECK(ioctl(spi, SPI_IOC_WR_MAX_SPEED_HZ, &hz) == 0);
    hz = 0;
    CHECK(ioctl(spi, SPI_IOC_RD_MAX_SPEED_HZ, &hz) == 0 && hz == 8000000);
    bits = 0;
    CHECK(ioctl(spi, SPI_IOC_RD_BITS_PER_WORD, &bits) == 0 && bits == 8);
    mode32 = SPI_MODE_3 | SPI_LSB_FIRST;
    CHECK(ioctl(spi, SPI_IOC_WR_MODE32, &mode32) == 0);
    mode32 = 0;
    CHECK(ioctl(spi, SPI_IOC_RD_MODE32, &mode32) == 0 && mode32 == (SPI_MODE_3 | SPI_LSB_FIRST));
    CHECK(ioctl(spi, SPI_IOC_RD_LSB_FIRST, &mode8) == 0 && mode8 == 1);
    mode32 = 1u << 20;  // beyond the modes a program may set
    CHECK_ERRNO(ioctl(spi, SPI_IOC_WR_MODE32, &mode32), EINVAL);
    // The 8-bit mode write must also undo the LSB-first setting made through the 32-bit one, as
    // the next check confirms. Everything sent below relies on mode 0 with the most significant
    // bit first.
    mode8 = SPI_MODE_0;
    CHECK(ioctl(spi, SPI_IOC_WR_MODE, &mode8) == 0);
    CHECK(ioctl(spi, SPI_IOC_RD_MODE32, &mode32) == 0 && mode32 == 0);
    // The SPI device answers an unknown command with ENOTTY, whereas the GPIO chip and its
    // requests answer EINVAL.
    CHECK_ERRNO(ioctl(spi, _IOR(SPI_IOC_MAGIC, 9, uint8_t), &mode8), ENOTTY);
    CHECK_ERRNO(ioctl(spi, GPIO_GET_CHIPINFO_IOCTL, &mode8), ENOTTY);
    // The size encoded in a message command must be a multiple of the 32-byte transfer struct; 40
    // is one struct and 8 bytes over. A count of 0, in the next check, is valid and sends nothing.
    CHECK_ERRNO(ioctl(spi, _IOW(SPI_IOC_MAGIC, 0, char[40]), &mode8), EINVAL);  // not whole transfers
    CHECK(ioctl(spi, SPI_IOC_MESSAGE(0), NULL) == 0);

    static const uint8_t c44 = 0x44, c45 = 0x45, c4e = 0x4E, c4f = 0x4F;
    static const uint8_t d00 = 0x00, d0f = 0x0F, rows_first[2] = {0x00, 0x00}, rows_last[2] = {0xF9, 0x00};
    uint8_t rx[2] = {0xAA, 0xAA};

    struct spi_ioc_transfer one = transfer(&c44, NULL, 1);
    CHECK(ioctl(spi, SPI_IOC_MESSAGE(1), &one) == 1);
    CHECK(set_values(dc, 0x2, 0x2) == 0);
    struct spi_ioc_transfer pair[2] = {transfer(&d00, NULL, 1), transfer(&d0f, rx, 1)};
    // A message returns the total number of bytes over all its transfers: 1 + 1 here, and 2 + 2
    // for the split one below.
    CHECK(ioctl(spi, SPI_IOC_MESSAGE(2), pair) == 2);
    // Only the second transfer has a receive buffer, one byte long. That byte must be overwritten
    // with 0, while the next one keeps its 0xAA, showing that nothing was stored beyond the
    // length.
    CHECK(rx[0] == 0x00 && rx[1] == 0xAA);

    CHECK(set_values(dc, 0x2, 0x0) == 0);
    one = transfer(&c45, NULL, 1);
    CHECK(ioctl(spi, SPI_IOC_MESSAGE(1), &one) == 1);
    CHECK(set_values(dc, 0x2, 0x2) == 0);
    struct spi_ioc_transfer split[2] = {transfer(rows_first, NULL, 2), transfer(rows_last, rx, 2)};
    // Releases chip select between the two transfers, so one message reaches the panel as two
    // separate data groups.
    split[0].cs_change = 1;
    CHECK(ioctl(spi, SPI_IOC_MESSAGE(2), split) == 4);
    CHECK(rx[0] == 0x00 && rx[1] == 0x00);

    /* What the panel's bus cannot carry. */
    CHECK(set_values(dc, 0x2, 0x0) == 0);
    one = transfer(&c4e, NULL, 1);
    // Overrides the 8 MHz set above for this transfer only. The call still succeeds; the excess
    // speed is a matter for the wire log, not for the return value.
    one.speed_hz = 32000000;
    CHECK(ioctl(spi, SPI_IOC_MESSAGE(1), &one) == 1);
    CHECK(set_values(dc, 0x2, 0x2) == 0);
    one = transfer(NULL, rx, 1);
    CHECK(ioctl(spi, SPI_IOC_MESSAGE(1), &one) == 1);
    CHECK(set_values(dc, 0x2, 0x0) == 0);
    one = transfer(&c4f, NULL, 1);
    CHECK(ioctl(spi, SPI_IOC_MESSAGE(1), &one) == 1);
    CHECK(set_values(dc, 0x2, 0x2) == 0);
    mode8 = SPI_MODE_3;
    CHECK(ioctl(spi, SPI_IOC_WR_MODE, &mode8) == 0);
    one = transfer(&d00, NULL, 1);
    CHECK(ioctl(spi, SPI_IOC_MESSAGE(1), &one) == 1);
    // The mode belongs to the open device, not to a message. Without setting it back, the 16-bit
    // transfer would go out in mode 3 as well and the log would show two deviations at once.
    mode8 = SPI_MODE_0;
    CHECK(ioctl(spi, SPI_IOC_WR_MODE, &mode8) == 0);
    one = transfer(&d00, NULL, 1);
    one.bits_per_word = 16;
    CHECK(ioctl(spi, SPI_IOC_MESSAGE(1), &one) == 1);

    static uint8_t big[4097];
    // One byte more than the 4096-byte buffer. The message is refused whole, so it adds nothing to
    // the bytes listed above.
    one = transfer(big, NULL, sizeof big);
    CHECK_ERRNO(ioctl(spi, SPI_IOC_MESSAGE(1), &one), EMSGSIZE);
    CHECK(close(spi) == 0);
}

/* --- Sleeps, cpuinfo, other files ---------------------------------------- */

static void* sleep_in_thread(void* arg) {
    // 2 ms, unlike the 3 ms of the main thread, so that this sleep could be told apart if it were
    // logged.
    const struct timespec ts = {0, 2000000};
    clock_nanosleep(CLOCK_REALTIME, 0, &ts, NULL);
    return arg;
}

/* Only the relative CLOCK_REALTIME sleep of the program's own thread is
 * logged ("sleep 3"). */
static void check_sleeps(void) {
    const struct timespec ts = {0, 3000000};
    CHECK(clock_nanosleep(CLOCK_REALTIME, 0, &ts, NULL) == 0);
    // Same length as the sleep before, differing only in its clock; logging it would show up as a
    // second "sleep 3".
    CHECK(clock_nanosleep(CLOCK_MONOTONIC, 0, &ts, NULL) == 0);
    struct timespec until;
    // The deadline is the present moment, so the absolute sleep has already expired and returns at
    // once.
    clock_gettime(CLOCK_REALTIME, &until);
    CHECK(clock_nanosleep(CLOCK_REALTIME, TIMER_ABSTIME, &until, NULL) == 0);
    pthread_t thread;
    CHECK(pthread_create(&thread, NULL, sleep_in_thread, NULL) == 0);
    pthread_join(thread, NULL);
}

// Goes through stdio, where cpuinfo_has uses open and read, so both ways of reading a file are
// covered. fgets keeps the newline, which is why a text such as "4096\n" can match. A file that
// cannot be opened counts as not having the text.
static int file_has(const char* path, const char* text) {
    FILE* f = fopen(path, "r");
    if (!f) return 0;
    char line[512];
    int found = 0;
    while (fgets(line, sizeof line, f))
        if (strstr(line, text)) found = 1;
    fclose(f);
    return found;
}

/* /proc/cpuinfo through open(), as cat reads it. */
static int cpuinfo_has(const char* text) {
    const int fd = open("/proc/cpuinfo", O_RDONLY);
    if (fd < 0) return 0;
    static char buffer[8192];
    // A single read of at most 8191 bytes, leaving room for the terminating zero; text beyond that
    // is not searched.
    const ssize_t n = read(fd, buffer, sizeof buffer - 1);
    close(fd);
    // A failed read gives the same 0 as a missing text. A negated check therefore proves something
    // only beside a positive one, as in the pi4 run.
    if (n <= 0) return 0;
    buffer[n] = '\0';
    return strstr(buffer, text) != NULL;
}

/* Descriptors and paths that are not the board's go through untouched. */
static void check_pass_through(void) {
    int pipe_fds[2];
    CHECK(pipe(pipe_fds) == 0);
    CHECK(write(pipe_fds[1], "abc", 3) == 3);
    int waiting = -1;
    CHECK(ioctl(pipe_fds[0], FIONREAD, &waiting) == 0 && waiting == 3);
    CHECK(close(pipe_fds[0]) == 0 && close(pipe_fds[1]) == 0);
    // The number must not be in use again for this to give EBADF, so nothing may be opened between
    // the two closes.
    CHECK_ERRNO(close(pipe_fds[0]), EBADF);
    char path[] = "/tmp/kernel_ioctls_XXXXXX";
    const int fd = mkstemp(path);
    CHECK(fd >= 0);
    CHECK(write(fd, "x", 1) == 1);
    // Closed so that the file is opened again by path through plain open, the call that also
    // handles the device names.
    close(fd);
    const int again = open(path, O_RDONLY);
    char byte = 0;
    CHECK(again >= 0 && read(again, &byte, 1) == 1 && byte == 'x');
    /* A plain file, not the SPI device: the kernel's own answer, ENOTTY (qemu-user
       answers ENOSYS for an ioctl it cannot translate, before the kernel sees it). */
    errno = 0;
    CHECK(ioctl(again, SPI_IOC_RD_MODE, &byte) == -1 && (errno == ENOTTY || errno == ENOSYS));
    close(again);
    unlink(path);
    CHECK_ERRNO(open("/dev/gpiochip1", O_RDWR), ENOENT);
    CHECK_ERRNO(open("/dev/spidev1.0", O_RDWR), ENOENT);
}

int main(int argc, char** argv) {
    const char* run = argc > 1 ? argv[1] : "pi4";
    if (strcmp(run, "pi4") == 0) {
        const int chip = open("/dev/gpiochip0", O_RDWR | O_CLOEXEC);
        CHECK(chip >= 0);
        // The flag given to open must be visible through fcntl, as on a descriptor from the
        // kernel.
        CHECK((fcntl(chip, F_GETFD) & FD_CLOEXEC) != 0);
        CHECK_ERRNO(open("/dev/gpiochip4", O_RDWR), ENOENT);
        check_chip_info(chip, 58, "pinctrl-bcm2711");
        const int outputs = check_line_requests(chip);
        check_threads(chip);
        check_spi(outputs);
        check_sleeps();
        check_pass_through();
        CHECK(cpuinfo_has("Model\t\t: Raspberry Pi 4 Model B") && !cpuinfo_has("Pi 5"));
        CHECK(file_has("/proc/cpuinfo", "Raspberry Pi 4"));
        /* spidev's buffer, as its module parameter gives it: the 4097-byte message was refused. */
        CHECK(file_has("/sys/module/spidev/parameters/bufsiz", "4096\n"));
        {
            const int fd = open("/sys/module/spidev/parameters/bufsiz", O_RDONLY);
            char text[16] = {0};
            // Five bytes are four digits and the newline. Unlike the search above, this compares
            // the whole content; the zeroed array, read one byte short, keeps the text terminated.
            CHECK(fd >= 0 && read(fd, text, sizeof text - 1) == 5 && strcmp(text, "4096\n") == 0);
            if (fd >= 0) close(fd);
        }
        CHECK(close(outputs) == 0);
        CHECK(close(chip) == 0);
    } else if (strcmp(run, "pi5") == 0 || strcmp(run, "pi5-no-chip4") == 0) {
        // openat is another way into the same devices. The path is absolute, so the directory
        // argument plays no part.
        const int chip0 = openat(AT_FDCWD, "/dev/gpiochip0", O_RDWR | O_CLOEXEC);
        CHECK(chip0 >= 0);
        check_chip_info(chip0, 54, "pinctrl-rp1");
        int result;
        struct gpio_v2_line_info info = line_info(chip0, 8, &result);
        CHECK(result == 0 && strcmp(info.name, "GPIO8") == 0);
        if (strcmp(run, "pi5") == 0) {
            /* gpiochip4 is a link to the same chip: a line taken through one is busy through the other. */
            const int chip4 = open("/dev/gpiochip4", O_RDWR | O_CLOEXEC);
            CHECK(chip4 >= 0);
            check_chip_info(chip4, 54, "pinctrl-rp1");
            struct gpio_v2_line_request req = one_line(17, GPIO_V2_LINE_FLAG_OUTPUT);
            const int fd = request(chip4, &req);
            CHECK(fd >= 0);
            struct gpio_v2_line_request again = one_line(17, GPIO_V2_LINE_FLAG_OUTPUT);
            CHECK_ERRNO(ioctl(chip0, GPIO_V2_GET_LINE_IOCTL, &again), EBUSY);
            close(fd);
            close(chip4);
        } else {
            CHECK_ERRNO(open("/dev/gpiochip4", O_RDWR), ENOENT);
        }
        // This chip has 54 lines, so 54 is the first offset out of range, as 58 is on the other
        // board.
        line_info(chip0, 54, &result);
        CHECK(result == -1 && errno == EINVAL);
        close(chip0);
        CHECK(cpuinfo_has("Model\t\t: Raspberry Pi 5 Model B"));
        CHECK(file_has("/proc/cpuinfo", "Pi 5"));
    } else if (strcmp(run, "chip-open") == 0) {
        CHECK_ERRNO(open("/dev/gpiochip0", O_RDWR | O_CLOEXEC), ENOENT);
        // The missing GPIO chip must not take the SPI device with it; the spi-open run checks the
        // reverse.
        const int spi = open("/dev/spidev0.0", O_RDWR);
        CHECK(spi >= 0);
        close(spi);
    } else if (strcmp(run, "spi-open") == 0) {
        CHECK_ERRNO(open("/dev/spidev0.0", O_RDWR), ENOENT);
        const int chip = open("/dev/gpiochip0", O_RDWR);
        CHECK(chip >= 0);
        /* SPI off: the SPI driver holds neither chip select. */
        int result = 0;
        struct gpio_v2_line_info info = line_info(chip, 8, &result);
        CHECK(result == 0 && !(info.flags & GPIO_V2_LINE_FLAG_USED) && info.consumer[0] == 0);
        struct gpio_v2_line_request ce0 = one_line(8, GPIO_V2_LINE_FLAG_OUTPUT);
        CHECK(request(chip, &ce0) >= 0);
        close(chip);
    } else if (strcmp(run, "denied") == 0) {
        /* chip-denied,spi-denied: the devices are there but not open to the user. */
        CHECK_ERRNO(open("/dev/gpiochip0", O_RDWR | O_CLOEXEC), EACCES);
        CHECK_ERRNO(open("/dev/spidev0.0", O_RDWR), EACCES);
        // A device that does not exist still gives ENOENT: the refusal covers only the nodes that
        // are there.
        CHECK_ERRNO(open("/dev/gpiochip1", O_RDWR), ENOENT);
    } else if (strcmp(run, "line-used") == 0) {
        /* line-used:25:other-program: used by that consumer, busy to a request; 24 beside it is free. */
        const int chip = open("/dev/gpiochip0", O_RDWR | O_CLOEXEC);
        CHECK(chip >= 0);
        int result = 0;
        struct gpio_v2_line_info info = line_info(chip, 25, &result);
        CHECK(result == 0 && (info.flags & GPIO_V2_LINE_FLAG_USED) && strcmp(info.consumer, "other-program") == 0);
        struct gpio_v2_line_request dc = one_line(25, GPIO_V2_LINE_FLAG_OUTPUT);
        CHECK_ERRNO(ioctl(chip, GPIO_V2_GET_LINE_IOCTL, &dc), EBUSY);
        info = line_info(chip, 24, &result);
        CHECK(result == 0 && !(info.flags & GPIO_V2_LINE_FLAG_USED) && info.consumer[0] == 0);
        struct gpio_v2_line_request busy = one_line(24, GPIO_V2_LINE_FLAG_INPUT);
        CHECK(request(chip, &busy) >= 0);
        close(chip);
    } else {
        printf("unknown run %s\n", run);
        // Differs from the 1 of failed checks, so a mistyped argument is not taken for a test
        // failure.
        return 2;
    }
    printf("%s: %d passed, %d failed\n", run, passed, failed);
    return failed ? 1 : 0;
}
