// The library's link over lgpio (see link.h). A command byte goes out as its
// own SPI transfer with data/command low; the data bytes that follow it are
// gathered and sent as one transfer with the line high (in blocks of at most
// spidev's buffer), as the controller takes them: it judges each byte by the
// level of D/C# over that byte, and CS# may stay low across any number of
// bytes (SSD1680 datasheet, 6.1.2 and Table 6-2, P 10/46); between transfers
// CS# rises for tCSHIGH, 100 ns at least (Table 12-1, P 42/46), which spidev
// keeps. The gathered bytes go out before every other call of the driver's
// (a command, a busy read or wait, the reset line, a pause, a safe point
// where the operation stops) and at an operation's end, so the panel sees
// the same bytes in the same order and at the same points of the driver's
// stream as byte by byte. A stop asked for while a transfer is under way is
// taken once it is over: at the driver's next safe point, or before the next
// command when that comes first.
//
// The busy wait sleeps until the
// busy line falls: on the GPIO character device's edge events where the
// build may use the kernel's GPIO interface directly (EPAPER_KERNEL_EVENTS,
// the build on the real lgpio), otherwise by reading the line once a
// millisecond. lgpio's own alerts are not used: its alert thread polls its
// lines every half millisecond while any alert is claimed.
#include "link.h"

#include <lgpio.h>
#include <time.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "epaper/error.hpp"
#include "epd_link.h"
#include "epd_stop.h"
#include "epd_stop_signals.h"
#include "spidev_buffer.h"

#ifdef EPAPER_KERNEL_EVENTS
#include <fcntl.h>
#include <linux/gpio.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>
#endif

// The driver's record of the panel's state (epd_stop.h). The library never
// ends the process: at a safe point after request_stop the operation fails
// instead, and the Panel's call throws Error(Stopped).
EpdPanelState epd_panel_state = EpdPanelState::NotInitialised;

namespace epaper {

namespace {
std::atomic<bool> g_stop_requested{false};
static_assert(std::atomic<bool>::is_always_lock_free, "request_stop sets the flag from a signal handler");
}  // namespace

void request_stop() noexcept { g_stop_requested.store(true); }
bool stop_requested() noexcept { return g_stop_requested.load(); }
void clear_stop_request() noexcept { g_stop_requested.store(false); }

namespace {
volatile std::sig_atomic_t g_stop_signal = 0;  // the first stop signal, 0 while none came

void on_stop_signal(int signal_number) {
    if (g_stop_signal != 0) {
        EPD_End_At_Once(signal_number);
        return;
    }
    g_stop_signal = signal_number;
    request_stop();
}
}  // namespace

void stop_on_signals() { EPD_Install_Stop_Handler(on_stop_signal); }
int stop_signal() noexcept { return g_stop_signal; }

}  // namespace epaper

namespace epaper::detail {

namespace {

constexpr int kResetLine = 17;
constexpr int kDcLine = 25;
constexpr int kBusyLine = 24;
constexpr int kSpiDevice = 0;
constexpr int kSpiChannel = 0;

struct LinkState {
    bool open = false;
    int chip = -1;
    int spi = -1;
    int busy_events = -1;  // the busy line's request descriptor, -1 when polling
    std::chrono::milliseconds busy_limit{0};
    StopWaitNotice stop_wait_notice = nullptr;
    bool stoppable = true;      // the current operation stops at a safe point after request_stop
    bool stopped = false;       // it did
    bool stop_noticed = false;  // stop_wait_notice was called for the current request
    EpdPanelState state_at_stop = EpdPanelState::NotInitialised;
    bool failed = false;  // the current operation has failed
    ErrorKind failure_kind = ErrorKind::LinkSetup;
    std::string failure;
    std::chrono::microseconds last_wait{0};
    int dc_level = 0;                  // the data/command line as last written, -1 when unknown
    std::vector<std::uint8_t> data;    // data bytes gathered since the last command byte
    std::size_t block = kSpidevDefaultBuffer;  // the most bytes of one transfer
};
LinkState g_link;

void fail(ErrorKind kind, const std::string& message) {
    if (g_link.failed) return;
    g_link.failed = true;
    g_link.failure_kind = kind;
    g_link.failure = message;
}

// Every failure of the link's set-up or of a transfer points to the program
// that finds out why (permissions, the wrong chip, SPI not enabled, wiring).
constexpr const char* kDoctorHint = "; run epaper_doctor to find out why";

std::string lgpio_failure(const char* what, int code) {
    return std::string(what) + " failed (lgpio error " + std::to_string(code) + ")" + kDoctorHint;
}

#ifdef EPAPER_KERNEL_EVENTS
std::string system_failure(const char* what) {
    return std::string(what) + " failed (" + std::strerror(errno) + ")" + kDoctorHint;
}
#endif

void sleep_ns(long ns) {
    timespec pause{ns / 1'000'000'000L, ns % 1'000'000'000L};
    while (clock_nanosleep(CLOCK_MONOTONIC, 0, &pause, &pause) == EINTR) {
    }
}

// One transfer of `bytes` at data/command level `dc_level`; the line is
// written only when it changes.
void transfer(std::span<const std::uint8_t> bytes, int dc_level) {
    if (g_link.failed || !g_link.open || bytes.empty()) return;
    if (g_link.dc_level != dc_level) {
        if (const int rc = lgGpioWrite(g_link.chip, kDcLine, dc_level); rc < 0) {
            g_link.dc_level = -1;
            return fail(ErrorKind::LinkSetup, lgpio_failure("writing the data/command line", rc));
        }
        g_link.dc_level = dc_level;
    }
    const int count = static_cast<int>(bytes.size());
    if (const int rc = lgSpiWrite(g_link.spi, reinterpret_cast<const char*>(bytes.data()), count); rc != count)
        fail(ErrorKind::LinkSetup, lgpio_failure("an SPI transfer", rc));
}

// Sends the gathered data bytes; after a failure they are dropped.
void send_data() {
    transfer(g_link.data, 1);
    g_link.data.clear();
}

void write_command(std::uint8_t command) {
    const bool data_sent = !g_link.data.empty();
    send_data();
    // The driver's safe point before this command came before those bytes
    // went out: a stop asked while they did is taken here, before the command.
    if (data_sent) EPD_Stop_Point();
    transfer({&command, 1}, 0);
}

void write_data(std::uint8_t data) {
    if (g_link.failed || !g_link.open) return;
    g_link.data.push_back(data);
    if (g_link.data.size() >= g_link.block) send_data();
}

// A stop asked for while the panel is busy waits for the wait's end: said
// once, with the most the wait can still take.
void notice_stop_while_busy(std::chrono::steady_clock::time_point deadline) {
    if (g_link.stop_noticed || g_link.stop_wait_notice == nullptr || !stop_requested() || !g_link.stoppable) return;
    g_link.stop_noticed = true;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // The program's notice must not cut the wait short: the panel is busy and
    // takes nothing until the wait's end, so whatever it throws is dropped.
    try {
        g_link.stop_wait_notice(std::max(left, std::chrono::milliseconds(0)));
    } catch (...) {
    }
}

#ifdef EPAPER_KERNEL_EVENTS
// The busy line as an input with pull-up and falling-edge events, requested
// from the kernel beside lgpio's handle; -1 where the chip gives none.
int request_busy_events(int chip) {
    char path[32];
    std::snprintf(path, sizeof path, "/dev/gpiochip%d", chip);
    const int chip_fd = ::open(path, O_RDWR | O_CLOEXEC);
    if (chip_fd < 0) return -1;
    gpio_v2_line_request request{};
    request.offsets[0] = kBusyLine;
    request.num_lines = 1;
    std::strncpy(request.consumer, "libepaper busy", sizeof request.consumer - 1);
    request.config.flags = GPIO_V2_LINE_FLAG_INPUT | GPIO_V2_LINE_FLAG_EDGE_FALLING | GPIO_V2_LINE_FLAG_BIAS_PULL_UP;
    const int rc = ::ioctl(chip_fd, GPIO_V2_GET_LINE_IOCTL, &request);
    ::close(chip_fd);  // the request keeps its own descriptor
    return rc < 0 ? -1 : request.fd;
}

int read_busy_events_line() {
    gpio_v2_line_values values{};
    values.mask = 1;
    if (::ioctl(g_link.busy_events, GPIO_V2_LINE_GET_VALUES_IOCTL, &values) < 0) return -1;
    return static_cast<int>(values.bits & 1);
}
#endif

// The busy line's level, 0 or 1, from the edge events' line request where
// there is one, else through lgpio; -1 (and the operation failed) when it
// cannot be read.
int read_busy_line() {
#ifdef EPAPER_KERNEL_EVENTS
    if (g_link.busy_events >= 0) {
        const int level = read_busy_events_line();
        if (level < 0) fail(ErrorKind::LinkSetup, system_failure("reading the busy line"));
        return level;
    }
#endif
    const int level = lgGpioRead(g_link.chip, kBusyLine);
    if (level < 0) fail(ErrorKind::LinkSetup, lgpio_failure("reading the busy line", level));
    return level < 0 ? -1 : level;
}

#ifdef EPAPER_KERNEL_EVENTS
// Sleeps in ppoll until an edge event or the deadline; the events are read
// and dropped, and the line read again, so a stale event costs one round.
bool wait_on_edges(std::chrono::steady_clock::time_point deadline) {
    for (;;) {
        if (read_busy_line() != 1) return true;  // fallen, or the read failed
        notice_stop_while_busy(deadline);
        const auto left = deadline - std::chrono::steady_clock::now();
        if (left <= std::chrono::nanoseconds::zero()) return false;
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
        const timespec timeout{static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
        pollfd ready{g_link.busy_events, POLLIN, 0};
        const int rc = ::ppoll(&ready, 1, &timeout, nullptr);
        if (rc > 0 && (ready.revents & POLLIN)) {
            std::array<gpio_v2_line_event, 16> events;
            if (::read(g_link.busy_events, events.data(), sizeof events) < 0 && errno != EINTR) {
                fail(ErrorKind::LinkSetup, system_failure("reading the busy line's events"));
                return true;
            }
        } else if (rc < 0 && errno != EINTR) {
            fail(ErrorKind::LinkSetup, system_failure("waiting for the busy line"));
            return true;
        }
    }
}
#endif

// One read a millisecond, sleeping in between.
bool wait_by_polling(std::chrono::steady_clock::time_point deadline) {
    for (;;) {
        if (read_busy_line() != 1) return true;  // fallen, or the read failed
        notice_stop_while_busy(deadline);
        if (std::chrono::steady_clock::now() >= deadline) return false;
        sleep_ns(1'000'000);
    }
}

void close_all() noexcept {
    send_data();
#ifdef EPAPER_KERNEL_EVENTS
    if (g_link.busy_events >= 0) ::close(g_link.busy_events);
#endif
    g_link.busy_events = -1;
    if (g_link.spi >= 0) lgSpiClose(g_link.spi);
    if (g_link.chip >= 0) lgGpiochipClose(g_link.chip);
    g_link.spi = g_link.chip = -1;
    g_link.open = false;
}

}  // namespace

int demo_gpio_chip() {
    FILE* cpuinfo = std::fopen("/proc/cpuinfo", "r");
    if (cpuinfo == nullptr) return 0;
    bool pi5 = false;
    std::array<char, 512> line;
    while (!pi5 && std::fgets(line.data(), static_cast<int>(line.size()), cpuinfo) != nullptr)
        pi5 = std::strstr(line.data(), "Pi 5") != nullptr;
    std::fclose(cpuinfo);
    return pi5 ? 4 : 0;
}

void link_open(const LinkSettings& settings) {
    if (g_link.open) throw Error(ErrorKind::LinkSetup, "a panel is already open in this process");
    g_link = LinkState{};
    const int chip_number = settings.gpio_chip >= 0 ? settings.gpio_chip : demo_gpio_chip();
    const std::string chip_name = "/dev/gpiochip" + std::to_string(chip_number);
    g_link.chip = lgGpiochipOpen(chip_number);
    if (g_link.chip < 0) {
        const int rc = g_link.chip;
        g_link.chip = -1;
        throw Error(ErrorKind::LinkSetup, lgpio_failure(("opening " + chip_name).c_str(), rc));
    }
    auto give_up = [&](const std::string& message) {
        close_all();
        throw Error(ErrorKind::LinkSetup, message);
    };
    if (const int rc = lgGpioClaimOutput(g_link.chip, 0, kResetLine, 0); rc < 0)
        give_up(lgpio_failure(("claiming GPIO 17 (reset) of " + chip_name).c_str(), rc));
    if (const int rc = lgGpioClaimOutput(g_link.chip, 0, kDcLine, 0); rc < 0)
        give_up(lgpio_failure(("claiming GPIO 25 (data/command) of " + chip_name).c_str(), rc));
#ifdef EPAPER_KERNEL_EVENTS
    if (settings.busy_wait == BusyWait::Auto) g_link.busy_events = request_busy_events(chip_number);
#endif
    if (g_link.busy_events < 0) {
        if (const int rc = lgGpioClaimInput(g_link.chip, LG_SET_PULL_UP, kBusyLine); rc < 0)
            give_up(lgpio_failure(("claiming GPIO 24 (busy) of " + chip_name).c_str(), rc));
    }
    g_link.spi = lgSpiOpen(kSpiDevice, kSpiChannel, settings.spi_speed_hz, 0);
    if (g_link.spi < 0) {
        const int rc = g_link.spi;
        g_link.spi = -1;
        give_up(lgpio_failure("opening /dev/spidev0.0", rc));
    }
    g_link.block = spidev_buffer_size();
    g_link.data.reserve(g_link.block);
    g_link.busy_limit = settings.busy_limit;
    g_link.stop_wait_notice = settings.stop_wait_notice;
    g_link.open = true;
    epd_panel_state = EpdPanelState::NotInitialised;
}

void link_close() noexcept { close_all(); }

void begin_operation(bool stoppable) noexcept {
    send_data();  // what the last operation left, before its failure is forgotten
    g_link.failed = false;
    g_link.failure.clear();
    g_link.stoppable = stoppable;
    g_link.stopped = false;
    if (!stop_requested()) g_link.stop_noticed = false;
}

void end_operation() {
    send_data();
    if (g_link.stopped) epd_panel_state = g_link.state_at_stop;
    g_link.stopped = false;
    if (!g_link.failed) return;
    g_link.failed = false;
    throw Error(g_link.failure_kind, g_link.failure);
}

bool operation_failed() noexcept {
    send_data();
    return g_link.failed;
}

int read_busy() noexcept {
    send_data();
    return g_link.failed || !g_link.open ? -1 : read_busy_line();
}

std::chrono::microseconds last_busy_wait() noexcept { return g_link.last_wait; }

bool waits_on_edges() noexcept { return g_link.busy_events >= 0; }

}  // namespace epaper::detail

using namespace epaper::detail;
using epaper::ErrorKind;

// The driver's safe points: after request_stop a stoppable operation fails
// here, and its later calls send nothing. The driver makes one between every
// two data bytes of a RAM transfer, so
// the gathered bytes go out here only when the operation stops: the panel
// then has every byte before the safe point, as with bytes sent one by one.
void EPD_Stop_Point(void) {
    if (g_link.failed || !g_link.open || !g_link.stoppable || !epaper::stop_requested()) return;
    send_data();
    if (g_link.failed) return;
    fail(ErrorKind::Stopped, "stopped at a command boundary, as asked (request_stop); nothing more was sent");
    g_link.stopped = true;
    g_link.state_at_stop = epd_panel_state;
}

// The driver's link contract. Set-up and shut-down are the Panel's
// (link_open, link_close); the driver calls only what follows.
void Epaper_Write_Command(std::uint8_t command) { write_command(command); }

void Epaper_Write_Data(std::uint8_t data) { write_data(data); }

void Epaper_READBUSY(void) {
    send_data();
    if (g_link.failed || !g_link.open) return;
    const auto start = std::chrono::steady_clock::now();
    const auto deadline = start + g_link.busy_limit;
    bool fell = false;
#ifdef EPAPER_KERNEL_EVENTS
    if (g_link.busy_events >= 0) fell = wait_on_edges(deadline);
    else
#endif
        fell = wait_by_polling(deadline);
    g_link.last_wait = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
    if (!fell)
        fail(ErrorKind::BusyTimeout, "the panel stayed busy for longer than " + std::to_string(g_link.busy_limit.count()) +
                                         " ms: is the busy line (GPIO 24) wired and the panel powered?");
}

void EPD_RST_Write(std::uint8_t level) {
    send_data();
    if (g_link.failed || !g_link.open) return;
    if (const int rc = lgGpioWrite(g_link.chip, kResetLine, level); rc < 0)
        fail(ErrorKind::LinkSetup, lgpio_failure("writing the reset line", rc));
}

// The driver's pauses: sleeps of that many milliseconds. delay_xms is the
// demo's spin wait (the reset pulse, the pause after deep sleep), slept here
// without lgpio, so the panel sees what epaper_demo_lgpio sends it, the
// virtual board's wire.log included; delay is lgpio's sleep there as here.
void delay_xms(std::uint32_t units) {
    send_data();
    if (!g_link.failed) sleep_ns(static_cast<long>(units) * 1'000'000L);
}

extern "C" void delay(unsigned int units) {
    send_data();
    if (!g_link.failed) lguSleep(static_cast<double>(units) / 1000.0);
}
