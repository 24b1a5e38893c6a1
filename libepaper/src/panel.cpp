// The panel: the driver's streams in the order epaper_show and the counter
// demo use them, with the glass's picture kept to make partial refreshes
// compare with what the glass shows.
#include <unistd.h>

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "2in13_epd.h"
#include "2in13_epd_rows.h"
#include "epd_link.h"
#include "epaper/error.hpp"
#include "epaper/panel.hpp"
#include "epd_stop.h"
#include "link.h"
#include "panel_planes.h"
#include "panel_state.h"
#include "window_band.h"

namespace epaper {

namespace {

constexpr int kMaxSpiSpeed = 20'000'000;  // the controller's write-mode clock, 50 ns a cycle (p.42)

using Planes = epd_pictures::PanelPlanes;

Planes planes_of(const std::vector<Ink>& glass) {
    epd_pictures::InkPicture picture;
    picture.width = kGlassWidth;
    picture.height = kGlassHeight;
    picture.inks.reserve(glass.size());
    // The ink is carried over by its number, so the two Ink enumerations must list their inks in
    // the same order.
    for (const Ink ink : glass) picture.inks.push_back(static_cast<epd_pictures::Ink>(ink));
    return epd_pictures::panel_planes(picture);
}

}  // namespace

// Every setting is checked before link_open, so a bad one throws with no line claimed and no panel
// woken. link_open refuses a second open panel, so the process has one link and at most one open
// Panel behind it.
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
    // -1 passes and makes link_open choose through demo_gpio_chip. A number of 0 or more is tried
    // as it is and fails there with LinkSetup if it cannot be opened.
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

// The moved-from panel keeps a null state_, so is_open is false and its destructor neither sleeps
// the panel nor closes the link now held by the new one.
Panel::Panel(Panel&& other) noexcept : state_(std::exchange(other.state_, nullptr)) {}

Panel& Panel::operator=(Panel&& other) noexcept {
    // Without this test a self-move would delete the state and then keep the pointer to it.
    if (this != &other) {
        close();
        delete state_;
        state_ = std::exchange(other.state_, nullptr);
    }
    return *this;
}

bool Panel::is_open() const noexcept { return state_ != nullptr && state_->open && state_->owner == ::getpid(); }

// epd_panel_state belongs to the process, not to this object, so it counts only while this Panel
// is the open one.
bool Panel::is_awake() const noexcept { return is_open() && epd_panel_state == EpdPanelState::Awake; }

int Panel::partials_since_full() const noexcept { return state_ ? state_->partials_since_full : 0; }

std::chrono::microseconds Panel::last_busy_wait() const noexcept { return detail::last_busy_wait(); }

bool Panel::waits_on_edges() const noexcept { return is_open() && detail::waits_on_edges(); }

namespace {

// A refresh of the whole glass: the calls, then the glass they leave. The
// 0x26 RAM then holds the red plane (white after a clear), not the old picture.
template <typename State, typename Calls>
void refresh_whole(State& state, std::vector<Ink> glass, Calls&& calls) {
    run_operation(state, calls);
    // Reached only when run_operation returns. If it throws, the record still holds the earlier
    // picture.
    state.glass = std::move(glass);
    // Makes the next show_partial go through show_base, even though the glass's picture is known.
    state.old_picture_in_step = false;
}

std::vector<Ink> white_glass() { return std::vector<Ink>(static_cast<std::size_t>(kGlassWidth) * kGlassHeight, Ink::White); }

}  // namespace

void Panel::show(const Picture& picture) {
    require_open(state_);
    std::vector<Ink> glass = picture.glass();
    // The planes are built before glass is moved into refresh_whole, and before the first byte is
    // sent.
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

// Updates a band of the glass, or the whole of it through show_base when there is no sound picture
// to compare with. Red and bad windows are refused first, so a wrong window throws even when a
// base would have ignored it.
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
    // With full_refresh_every at 5, a base is followed by five partials (counts 0 to 4 pass); at
    // the sixth call the count is 5 and a new base is drawn. A sleeping panel also needs one.
    const bool base_needed = !state.old_picture_in_step || epd_panel_state != EpdPanelState::Awake ||
                             state.partials_since_full >= state.config.full_refresh_every;
    // The base draws the entire picture, so what lies outside the window appears too.
    if (base_needed) return show_base(picture);
    const int first_row = band->first, last_row = band->last;
    std::vector<Ink> next = state.glass;
    // The band limits gx only and gy runs over the full height, so the whole band is taken from
    // the new picture, even beside the window. A band of 8 to 15 copies 8 pixels for each gy; the
    // rest stays as the glass shows it.
    for (int gy = 0; gy < kGlassHeight; ++gy)
        for (int gx = first_row; gx <= last_row; ++gx) {
            const std::size_t at = static_cast<std::size_t>(gy) * kGlassWidth + gx;
            next[at] = drawn[at];
        }
    const Planes planes = planes_of(next);
    run_operation(state, [&] {
        // The black plane is enough: the recorded glass comes from a base or from partials after
        // it, and both refuse red.
        EPD_Part_Rows(planes.black.data(), static_cast<std::uint16_t>(first_row), static_cast<std::uint16_t>(last_row));
    });
    state.glass = std::move(next);
    ++state.partials_since_full;
}

// Also called directly, so it checks for red itself. It runs the initialisation each time, which
// is why show_partial can use it whatever state the panel is in.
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
    // From here partials may compare with this picture, and their count starts again at 0.
    state.old_picture_in_step = true;
    state.partials_since_full = 0;
}

void Panel::sleep() {
    require_open(state_);
    if (epd_panel_state != EpdPanelState::Awake) return;
    // The false makes the operation not stoppable, so a pending request_stop cannot keep the panel
    // from being put to sleep.
    run_operation(*state_, [] { EPD_DeepSleep(); }, false);
}

// Deep sleep comes before link_close, since a closed link sends nothing. begin_operation is used
// directly because end_operation would throw, which a noexcept function and the destructor cannot
// allow.
void Panel::close() noexcept {
    if (!is_open()) return;  // also in a forked child: the link is its parent's
    if (epd_panel_state == EpdPanelState::Awake) {
        detail::begin_operation(false);
        EPD_DeepSleep();
        // This call also sends any data bytes still gathered behind the sleep command.
        detail::begin_operation(false);  // a failure while closing is dropped: nothing can be done about it
    }
    detail::link_close();
    // state_ stays until the destructor or a move assignment, so partials_since_full still answers
    // after closing.
    state_->open = false;
}

}  // namespace epaper
