// epaper::Panel: the 2.13-inch 122 x 250 black/white/red panel on the Pi's
// SPI bus (CE0) and GPIO lines 17 (reset), 25 (data/command), 24 (busy).
#pragma once

#include <chrono>
#include <optional>

#include "epaper/picture.hpp"

namespace epaper {

enum class BusyWait {
    Auto,     // sleep until the busy line's falling edge where the GPIO chip gives edge events, else Polling
    Polling,  // read the busy line once a millisecond, sleeping in between
};

// Told that a stop (request_stop) waits for the panel: `at_most` is what the
// busy wait under way may still take, the busy limit's rest.
using StopWaitNotice = void (*)(std::chrono::milliseconds at_most);

struct PanelConfig {
    // The GPIO chip: -1 chooses as the demos do (4 on a Raspberry Pi 5, 0 on
    // other boards, from /proc/cpuinfo), a number names /dev/gpiochipN.
    int gpio_chip = -1;
    // SPI clock in Hz, 1 to 20,000,000 (the controller's write-mode limit).
    int spi_speed_hz = 8'000'000;
    // How long one busy wait may last; a colour refresh takes about 15 s,
    // longer in the cold.
    std::chrono::milliseconds busy_limit{40'000};
    // A full refresh every this many partial refreshes, 1 or more: it clears
    // the faint ghosts that partial refreshes leave.
    int full_refresh_every = 10;
    BusyWait busy_wait = BusyWait::Auto;
    // Called at most once a request_stop, from the busy wait in the program's
    // own thread (never from a signal handler), when a stop was asked for
    // while the panel is busy; nullptr: nobody is told. Taken as noexcept:
    // an exception it throws is caught and dropped, and the wait runs to its
    // end as it would have (the busy panel takes nothing before).
    StopWaitNotice stop_wait_notice = nullptr;
};

// Asks the open panel's current call, or its next one, to stop: for a
// program's SIGINT or SIGTERM handler, and async-signal-safe (it sets a
// lock-free flag and does nothing else). The call stops at the driver's next
// command boundary (before a command byte, between the data bytes of a RAM
// transfer, before a reset pulse); a command of fixed length goes out whole,
// and a busy wait under way runs to its end first (bounded by the busy
// limit), since the panel takes nothing while it is busy. Nothing more is
// sent, and the call throws Error(Stopped). The request holds, and every
// call that talks to the panel throws Error(Stopped) at once, until
// clear_stop_request(); sleep() and close() are never stopped: they are what
// a stopped program does next (is_awake() tells whether the stop left the
// panel awake, as it was at the command boundary).
EPAPER_API void request_stop() noexcept;
EPAPER_API bool stop_requested() noexcept;
EPAPER_API void clear_stop_request() noexcept;

// Opt-in handlers for SIGINT, SIGTERM and SIGHUP that stop the panel as a
// program on the panel should: the first such signal is kept (stop_signal())
// and calls request_stop(); a second one ends the program at once by the
// signal's default action. A signal ignored when the program started (nohup,
// a background job) stays ignored. Install them just before opening the
// panel; after a call throws Error(Stopped), close the panel (it sleeps if
// awake) and end with 128 + stop_signal(), as the shell expects. The library
// installs nothing unless asked. Costs nothing on the panel.
EPAPER_API void stop_on_signals();
// The signal that asked for the stop through those handlers, 0 while none did.
EPAPER_API int stop_signal() noexcept;

// A rectangle of a picture, in the picture's coordinates.
struct Window {
    int x, y, width, height;
};

// How long Panel::probe waits on the busy line. The defaults follow the
// controller's start-up order (datasheet p.39: a hardware reset, 0x12, then a
// wait of about 10 ms): BUSY goes high as soon as 0x12 is taken, and a panel
// that holds it high for a second has not done a reset's short work.
struct ProbeLimits {
    std::chrono::microseconds rise_within{1'000};  // after 0x12, BUSY high within this
    std::chrono::milliseconds stuck_after{1'000};  // BUSY high longer than this is stuck
};

// What Panel::probe saw. Times count from the end of the 0x12 byte.
struct ProbeResult {
    // BUSY read low within stuck_after of the reset pulse; false: it stayed
    // high (nothing drives the line, or the panel is stuck) and 0x12 was not sent.
    bool ready_after_reset = false;
    // BUSY rose within rise_within of 0x12; false: the controller did not take
    // the command (its data lines, clock or chip select, or no panel).
    bool rose = false;
    std::chrono::microseconds rise_time{0};  // when it read high, with rose
    // Then BUSY fell within stuck_after of 0x12; false with rose: stuck high.
    bool fell = false;
    std::chrono::microseconds fall_time{0};  // when it read low, with fell
    // With fell: the fall came at most this long before fall_time (from the
    // start of the read before, which still read high), so a time is known
    // to within it, however long the program was held.
    std::chrono::microseconds fall_window{0};
    // The program was held (stopped by a signal or a debugger, or not run)
    // while it timed BUSY after 0x12: between two reads, or 0x12 and the
    // first, more time passed than rise_within while waiting for the rise,
    // or than a hundredth of stuck_after (at least 1 ms) while waiting for
    // the fall. `rose` false, rise_time and fall_time then tell what the
    // reads saw, not what the panel did: probe again. ready_after_reset, and
    // `fell` false, hold all the same (each is a read taken after its deadline).
    bool held = false;
    // The panel answered: reset, it rose and fell in time.
    bool answered() const noexcept { return ready_after_reset && rose && fell; }
};

// One open panel. Opening claims the lines and the SPI device; the panel is
// sent nothing until the first show or clear. Closing (or destroying) an
// awake panel puts it to sleep first, then gives the lines and the device
// back. One Panel may be open in a process at a time; the calls of one Panel
// come from one thread at a time. Every call that talks to the panel throws
// Error(PanelClosed) on a closed panel, Error(LinkSetup) when a transfer
// fails, Error(BusyTimeout) when the panel stays busy past the limit (the
// panel is then taken as not initialised: the next call starts it afresh),
// and Error(Stopped) when a stop was requested (request_stop). The message
// of an Error(LinkSetup) from the GPIO chip, a line, the SPI device or a
// transfer ends "; run epaper_doctor to find out why".
//
// A Panel belongs to the process that opened it. In a process forked after
// that, the Panel is closed for it: is_open() is false, every call that talks
// to the panel throws Error(PanelClosed), and close() and the destructor
// leave the lines, the device and the panel alone (the parent still drives
// them). The child may not open a panel of its own either (Error(LinkSetup):
// one is open in the process); a child that should drive the panel is
// started before the parent opens it, or the parent closes it first.
class EPAPER_API Panel {
public:
    // Throws Error(LinkSetup) when the GPIO chip, a line or the SPI device
    // cannot be opened (nothing is sent), Error(BadArgument) for a setting
    // out of range (a busy limit under 1 ms or over an hour, a BusyWait that
    // names neither way).
    explicit Panel(const PanelConfig& config = {});
    ~Panel();
    Panel(Panel&& other) noexcept;
    Panel& operator=(Panel&& other) noexcept;
    Panel(const Panel&) = delete;
    Panel& operator=(const Panel&) = delete;

    // The picture with the full refresh: the panel initialised, both inks'
    // RAMs written (8 kB on the bus, 8 ms at 8 MHz) and refreshed; busy about
    // 15 s (the panel's colour waveform). show_fast: the same with the fast
    // initialisation and refresh (0xC7), as epaper_show --fast.
    void show(const Picture& picture);
    void show_fast(const Picture& picture);
    // The whole glass white, with the full refresh (busy about 15 s).
    void clear();
    // The same with the fast initialisation and refresh, as epaper_show
    // --clear --fast: both RAMs written white (8 kB), the fast refresh, then
    // the old-picture RAM (0x26) written white once more (4 kB).
    void clear_fast();

    // The black and white picture in `window` (the whole picture when none
    // is given) with the partial refresh: only the pixels that change are
    // driven; the band's rows go over the bus twice (at most 8 kB, 8 ms at
    // 8 MHz) and the panel is busy well under a second. The window is widened to whole lines
    // of the panel's gates (the glass's columns in landscape, its rows in
    // portrait); everything in that band comes from `picture`. After the
    // refresh the controller's old-picture RAM (0x26) is written with the same
    // band, so the next partial refresh compares with what the glass shows.
    // Every full_refresh_every-th partial refresh, and the first one after
    // a show with red, an initialisation or a sleep, is a full refresh of
    // the whole picture instead (black and white, busy about 15 s).
    // Throws Error(BadArgument) when the picture has red or the window is
    // empty or leaves the picture (checked for any int values, so a window
    // whose far edge does not fit in an int is refused too).
    void show_partial(const Picture& picture, std::optional<Window> window = std::nullopt);

    // The black and white picture with a full refresh that also makes it the
    // base of the partial refreshes that follow: both RAMs are left holding
    // it. Busy about 15 s. Starts the count toward full_refresh_every afresh.
    // Throws Error(BadArgument) when the picture has red.
    void show_base(const Picture& picture);

    // Whether a panel is there and takes commands, for a first check of the
    // wiring: a reset pulse (10 ms low, 10 ms high), a wait for BUSY to read
    // low, 0x12 (software reset) with the busy line read without pause to
    // time its rise and every 0.1 ms for its fall, then, with BUSY low, 0x10
    // 0x01 (deep sleep, 100 ms): the panel is left asleep, its glass as it
    // was. Busy lines that stay high are results, not errors (no
    // BusyTimeout); a panel still busy is sent nothing more (no command
    // while BUSY is high, datasheet p.8): 0x12 is not sent when BUSY stays
    // high after the reset, nor deep sleep when it stays high after 0x12,
    // and the panel is then taken as not started (is_awake() false, close()
    // sends nothing). A wait ends only on a read begun after its deadline.
    // Takes about 140 ms with a panel there, at most 2 * stuck_after + 140 ms
    // without. The next
    // partial refresh starts with a full one (0x12 resets the controller).
    // Throws Error(BadArgument) for a limit under 1 us (rise) or 1 ms
    // (stuck) or over an hour, and as every call that talks to the panel;
    // stopped (request_stop) after the reset pulse or after the waits, it
    // leaves the panel awake (close() puts it to sleep).
    ProbeResult probe(const ProbeLimits& limits = {});
    // The busy line's level now (true: high, busy or undriven): one read,
    // nothing sent, microseconds. Throws Error(PanelClosed) on a closed
    // panel, Error(LinkSetup) when the line cannot be read.
    bool busy_line_high();

    // Deep sleep (the panel keeps its picture and draws no current); the
    // next show wakes it. 100 ms; nothing is sent to a panel already asleep
    // or never started. Not stopped by request_stop.
    void sleep();
    // Sleep if awake (100 ms), then give the lines and the SPI device back.
    // Never throws (a failure while closing is dropped) and is not stopped by
    // request_stop; a closed panel stays closed.
    void close() noexcept;

    bool is_open() const noexcept;
    // Whether the panel was initialised and not sent to sleep since.
    bool is_awake() const noexcept;
    // The partial refreshes since the last full refresh.
    int partials_since_full() const noexcept;
    // How long the last busy wait lasted, and whether it slept on edge
    // events (true) or polled the line (false).
    std::chrono::microseconds last_busy_wait() const noexcept;
    bool waits_on_edges() const noexcept;

private:
    struct State;
    State* state_;
};

}  // namespace epaper
