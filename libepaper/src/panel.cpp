// The panel: the driver's streams in the order epaper_show and the counter
// demo use them, with the glass's picture kept to make partial refreshes
// compare with what the glass shows.
#include <unistd.h>

#include <algorithm>
#include <array>
#include <string>
#include <thread>
#include <utility>

#include "2in13_epd.h"
#include "2in13_epd_rows.h"
#include "epd_link.h"
#include "epaper/error.hpp"
#include "epaper/panel.hpp"
#include "epd_stop.h"
#include "link.h"
#include "panel_planes.h"
#include "window_band.h"

namespace epaper {

namespace {

constexpr int kMaxSpiSpeed = 20'000'000;  // the controller's write-mode clock, 50 ns a cycle (p.42)
// The longest wait a setting may ask for: its deadline is then far from the
// clock's end.
constexpr std::chrono::hours kLongestWait{1};

using Planes = epd_pictures::PanelPlanes;

Planes planes_of(const std::vector<Ink>& glass) {
    epd_pictures::InkPicture picture;
    picture.width = kGlassWidth;
    picture.height = kGlassHeight;
    picture.inks.reserve(glass.size());
    for (const Ink ink : glass) picture.inks.push_back(static_cast<epd_pictures::Ink>(ink));
    return epd_pictures::panel_planes(picture);
}

}  // namespace

struct Panel::State {
    PanelConfig config;
    bool open = false;
    pid_t owner = 0;  // the process that opened the panel; only it drives the link
    // What the glass shows, as far as the library knows; valid only when known.
    std::vector<Ink> glass;
    // The 0x26 RAM equals the glass's black plane: partial refreshes may follow.
    bool old_picture_in_step = false;
    int partials_since_full = 0;
};

Panel::Panel(const PanelConfig& config) : state_(nullptr) {
    if (config.spi_speed_hz < 1 || config.spi_speed_hz > kMaxSpiSpeed)
        throw Error(ErrorKind::BadArgument, "SPI speed " + std::to_string(config.spi_speed_hz) +
                                                " Hz is outside 1 to 20,000,000 Hz, the controller's limit");
    if (config.busy_limit.count() < 1 || config.busy_limit > kLongestWait)
        throw Error(ErrorKind::BadArgument, "the busy limit must be 1 ms to 1 hour, not " +
                                                std::to_string(config.busy_limit.count()) + " ms");
    if (config.busy_wait != BusyWait::Auto && config.busy_wait != BusyWait::Polling)
        throw Error(ErrorKind::BadArgument, "busy wait " + std::to_string(static_cast<int>(config.busy_wait)) +
                                                " is neither Auto nor Polling");
    if (config.full_refresh_every < 1)
        throw Error(ErrorKind::BadArgument, "full_refresh_every must be 1 or more, not " +
                                                std::to_string(config.full_refresh_every));
    if (config.gpio_chip < -1) throw Error(ErrorKind::BadArgument, "GPIO chip " + std::to_string(config.gpio_chip) + " does not exist");
    detail::link_open(
        {config.gpio_chip, config.spi_speed_hz, config.busy_limit, config.busy_wait, config.stop_wait_notice});
    state_ = new State;
    state_->config = config;
    state_->open = true;
    state_->owner = ::getpid();
}

Panel::~Panel() {
    close();
    delete state_;
}

Panel::Panel(Panel&& other) noexcept : state_(std::exchange(other.state_, nullptr)) {}

Panel& Panel::operator=(Panel&& other) noexcept {
    if (this != &other) {
        close();
        delete state_;
        state_ = std::exchange(other.state_, nullptr);
    }
    return *this;
}

bool Panel::is_open() const noexcept { return state_ != nullptr && state_->open && state_->owner == ::getpid(); }

bool Panel::is_awake() const noexcept { return is_open() && epd_panel_state == EpdPanelState::Awake; }

int Panel::partials_since_full() const noexcept { return state_ ? state_->partials_since_full : 0; }

std::chrono::microseconds Panel::last_busy_wait() const noexcept { return detail::last_busy_wait(); }

bool Panel::waits_on_edges() const noexcept { return is_open() && detail::waits_on_edges(); }

namespace {

template <typename State>
void require_open(const State* state) {
    if (state != nullptr && state->open && state->owner != ::getpid())
        throw Error(ErrorKind::PanelClosed, "the panel was opened by process " + std::to_string(state->owner) +
                                                "; this process, forked from it, may not drive it");
    if (state == nullptr || !state->open) throw Error(ErrorKind::PanelClosed, "the panel is closed");
}

// Runs one operation's driver calls and throws its failure. After a failure
// the glass is unknown: the next partial refresh starts with a full one (every
// other operation initialises the panel anyway), and closing still puts a
// panel that was started to sleep. A stoppable operation asked to stop
// before it begins sends nothing.
template <typename State, typename Calls>
void run_operation(State& state, Calls&& calls, bool stoppable = true) {
    if (stoppable && stop_requested())
        throw Error(ErrorKind::Stopped, "stopped before the call, as asked (request_stop); nothing was sent");
    detail::begin_operation(stoppable);
    calls();
    if (detail::operation_failed()) {
        state.old_picture_in_step = false;
    }
    detail::end_operation();
}

// A refresh of the whole glass: the calls, then the glass they leave. The
// 0x26 RAM then holds the red plane (white after a clear), not the old picture.
template <typename State, typename Calls>
void refresh_whole(State& state, std::vector<Ink> glass, Calls&& calls) {
    run_operation(state, calls);
    state.glass = std::move(glass);
    state.old_picture_in_step = false;
}

std::vector<Ink> white_glass() { return std::vector<Ink>(static_cast<std::size_t>(kGlassWidth) * kGlassHeight, Ink::White); }

}  // namespace

void Panel::show(const Picture& picture) {
    require_open(state_);
    std::vector<Ink> glass = picture.glass();
    const Planes planes = planes_of(glass);
    refresh_whole(*state_, std::move(glass), [&] {
        EPD_HW_Init();
        EPD_WhiteScreen_ALL(planes.black.data(), planes.red.data());
    });
}

void Panel::show_fast(const Picture& picture) {
    require_open(state_);
    std::vector<Ink> glass = picture.glass();
    const Planes planes = planes_of(glass);
    refresh_whole(*state_, std::move(glass), [&] {
        EPD_HW_Init_Fast();
        EPD_WhiteScreen_ALL_Fast(planes.black.data(), planes.red.data());
    });
}

void Panel::clear() {
    require_open(state_);
    refresh_whole(*state_, white_glass(), [] {
        EPD_HW_Init();
        EPD_WhiteScreen_White();
    });
}

void Panel::clear_fast() {
    require_open(state_);
    refresh_whole(*state_, white_glass(), [] {
        EPD_HW_Init_Fast();
        EPD_WhiteScreen_White_Fast();
    });
}

void Panel::show_partial(const Picture& picture, std::optional<Window> window) {
    require_open(state_);
    if (picture.has_red())
        throw Error(ErrorKind::BadArgument, "a partial refresh shows black and white only; the picture has red");
    const Window area = window.value_or(Window{0, 0, picture.width(), picture.height()});
    const std::optional<detail::Band> band = detail::window_band(area, picture.orientation());
    if (!band)
        throw Error(ErrorKind::BadArgument, "window " + std::to_string(area.width) + " x " +
                                                std::to_string(area.height) + " at (" + std::to_string(area.x) +
                                                ", " + std::to_string(area.y) + ") is empty or leaves the " +
                                                std::to_string(picture.width()) + " x " +
                                                std::to_string(picture.height()) + " picture");
    State& state = *state_;
    const std::vector<Ink> drawn = picture.glass();
    const bool base_needed = !state.old_picture_in_step || epd_panel_state != EpdPanelState::Awake ||
                             state.partials_since_full >= state.config.full_refresh_every;
    if (base_needed) return show_base(picture);
    const int first_row = band->first, last_row = band->last;
    std::vector<Ink> next = state.glass;
    for (int gy = 0; gy < kGlassHeight; ++gy)
        for (int gx = first_row; gx <= last_row; ++gx) {
            const std::size_t at = static_cast<std::size_t>(gy) * kGlassWidth + gx;
            next[at] = drawn[at];
        }
    const Planes planes = planes_of(next);
    run_operation(state, [&] {
        EPD_Part_Rows(planes.black.data(), static_cast<std::uint16_t>(first_row), static_cast<std::uint16_t>(last_row));
    });
    state.glass = std::move(next);
    ++state.partials_since_full;
}

void Panel::show_base(const Picture& picture) {
    require_open(state_);
    if (picture.has_red())
        throw Error(ErrorKind::BadArgument, "a base for partial refreshes is black and white only; the picture has red");
    State& state = *state_;
    const std::vector<Ink> drawn = picture.glass();
    const Planes planes = planes_of(drawn);
    run_operation(state, [&] {
        EPD_HW_Init();
        EPD_SetRAMValue_BaseMap(planes.black.data(), planes.red.data());
    });
    state.glass = drawn;
    state.old_picture_in_step = true;
    state.partials_since_full = 0;
}

namespace {

using ProbeClock = std::chrono::steady_clock;

// The probe's reads of BUSY, timed against the steady clock. A time between
// two reads is known only to within the time between them; a long one means
// the program was held there (stopped by a signal or a debugger, or not given
// the processor), which the clock alone cannot tell from a slow panel: the
// gap is what is measured, and one longer than the wait's own bound marks the
// probe `held`.
struct BusyReads {
    ProbeClock::time_point last;  // the start of the previous read, or of the command before the first
    bool held = false;
    ProbeClock::duration window{};  // from the start of the read before the last to the last's end

    // Reads BUSY until it reads `level`: true, with `when` the end of that read.
    // Only a read begun after `from + limit` that still gives the other level
    // ends the wait (false): a read taken before the deadline may be old by
    // the time the clock says it has passed. A rise is read without pause (it
    // comes within microseconds), a fall every 0.1 ms. A failed read ends the wait.
    bool reach(int level, ProbeClock::time_point from, ProbeClock::duration limit, ProbeClock::duration held_after,
               ProbeClock::time_point& when) {
        for (;;) {
            const auto begun = ProbeClock::now();
            const int read = detail::read_busy();
            when = ProbeClock::now();
            window = when - last;
            if (window > held_after) held = true;
            last = begun;
            if (read == level) return true;
            if (read < 0 || begun - from > limit) return false;
            if (level == 0) std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
    }
};

std::chrono::microseconds since(ProbeClock::time_point from, ProbeClock::time_point to) {
    return std::chrono::duration_cast<std::chrono::microseconds>(to - from);
}

}  // namespace

ProbeResult Panel::probe(const ProbeLimits& limits) {
    require_open(state_);
    if (limits.rise_within.count() < 1 || limits.stuck_after.count() < 1 || limits.rise_within > kLongestWait ||
        limits.stuck_after > kLongestWait)
        throw Error(ErrorKind::BadArgument,
                    "a probe waits 1 us to 1 hour for the rise and 1 ms to 1 hour before BUSY is stuck");
    ProbeResult result;
    run_operation(*state_, [&] {
        EPD_Stop_Point();
        EPD_RST_Write(0);
        delay(10);
        EPD_RST_Write(1);
        delay(10);
        epd_panel_state = EpdPanelState::Awake;  // a reset pulse wakes a sleeping panel
        EPD_Stop_Point();
        ProbeClock::time_point when;
        const auto reset_done = ProbeClock::now();
        // Whether it was held matters not here: either answer is a read's own.
        result.ready_after_reset = BusyReads{reset_done}.reach(0, reset_done, limits.stuck_after, limits.stuck_after, when);
        if (result.ready_after_reset) {
            const auto fall_held_after = std::max<ProbeClock::duration>(limits.stuck_after / 100, std::chrono::milliseconds(1));
            BusyReads after_reset_command{ProbeClock::now()};
            Epaper_Write_Command(0x12);  // software reset
            const auto sent = ProbeClock::now();
            if (!detail::operation_failed() &&
                after_reset_command.reach(1, sent, limits.rise_within, limits.rise_within, when)) {
                result.rose = true;
                result.rise_time = since(sent, when);
                result.fell = after_reset_command.reach(0, sent, limits.stuck_after, fall_held_after, when);
                if (result.fell) {
                    result.fall_time = since(sent, when);
                    result.fall_window = std::chrono::duration_cast<std::chrono::microseconds>(after_reset_command.window);
                }
            }
            result.held = after_reset_command.held;
        }
        EPD_Stop_Point();
        // No command while BUSY is high (datasheet p.8): a panel still busy is
        // sent nothing more, and is taken as not started.
        if (detail::read_busy() == 0)
            EPD_DeepSleep();  // 0x10 0x01
        else
            epd_panel_state = EpdPanelState::NotInitialised;
    });
    return result;
}

bool Panel::busy_line_high() {
    require_open(state_);
    detail::begin_operation(false);
    const int level = detail::read_busy();
    detail::end_operation();
    return level == 1;
}

void Panel::sleep() {
    require_open(state_);
    if (epd_panel_state != EpdPanelState::Awake) return;
    run_operation(*state_, [] { EPD_DeepSleep(); }, false);
}

void Panel::close() noexcept {
    if (!is_open()) return;  // also in a forked child: the link is its parent's
    if (epd_panel_state == EpdPanelState::Awake) {
        detail::begin_operation(false);
        EPD_DeepSleep();
        detail::begin_operation(false);  // a failure while closing is dropped: nothing can be done about it
    }
    detail::link_close();
    state_->open = false;
}

}  // namespace epaper
