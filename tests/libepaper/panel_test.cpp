// libepaper's Panel on the virtual board, in process: what reaches the glass,
// the partial refreshes' old picture, the full refresh every N partials, and
// every failure as an Error of its kind.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include <epaper/epaper.hpp>

#include "death_test_style.h"
#include "library_calls.h"
#include "virtual_board.h"

namespace {

using libepaper_test::kind_of;
using libepaper_test::wire_lines;

using epaper::Error;
using epaper::ErrorKind;
using epaper::Ink;
using epaper::Orientation;
using epaper::Panel;
using epaper::PanelConfig;
using epaper::Picture;

vboard::Glass glass_of(const Picture& picture) {
    vboard::Glass glass;
    const std::vector<Ink> inks = picture.glass();
    std::transform(inks.begin(), inks.end(), glass.begin(), [](Ink ink) { return static_cast<vboard::Ink>(ink); });
    return glass;
}

// A black and white picture that differs from one step to the next across
// the glass: a moving bar and a diagonal.
Picture step_picture(int step, Orientation orientation = Orientation::Landscape) {
    Picture picture(orientation);
    epaper::Canvas canvas(picture);
    const int x = (step * 23) % (picture.width() - 20);
    canvas.rectangle(x, 0, x + 19, picture.height() - 1, Ink::Black, true);
    canvas.line(0, step % picture.height(), picture.width() - 1, picture.height() - 1 - step % picture.height());
    return picture;
}

std::vector<std::string> note_texts() {
    std::vector<std::string> notes;
    for (const auto& event : vboard::events())
        if (event.kind == vboard::EventKind::Note) notes.push_back(event.text);
    return notes;
}

std::vector<std::uint32_t> refresh_controls() {
    std::vector<std::uint32_t> controls;
    for (const auto& event : vboard::events())
        if (event.kind == vboard::EventKind::Refresh) controls.push_back(event.value);
    return controls;
}

PanelConfig quick(int full_every = 10) {
    PanelConfig config;
    config.busy_limit = std::chrono::milliseconds(200);
    config.full_refresh_every = full_every;
    return config;
}

TEST(LibepaperPanel, ShowsThreeInkPicturesFullAndFastInBothOrientations) {
    for (const Orientation orientation : {Orientation::Landscape, Orientation::Portrait}) {
        vboard::reset();
        Picture picture(orientation);
        epaper::Canvas canvas(picture);
        canvas.rectangle(2, 3, 40, 60, Ink::Red, true);
        canvas.text(5, 70, "Hello", epaper::Font::Size16);
        picture.set(0, 0, Ink::Black);
        {
            Panel panel(quick());
            panel.show(picture);
            EXPECT_EQ(vboard::glass(), glass_of(picture));
            panel.show_fast(Picture(orientation, Ink::Black));
            EXPECT_EQ(vboard::glass(), glass_of(Picture(orientation, Ink::Black)));
            panel.clear();
            EXPECT_TRUE(vboard::glass_is_white());
            EXPECT_TRUE(panel.is_awake());
        }
        // The picture's top left corner: the glass's top left in landscape,
        // its top right in portrait (the panel turned a quarter clockwise).
        const vboard::Glass shown = vboard::refresh_glasses().at(0);
        const int corner = orientation == Orientation::Landscape ? 0 : epaper::kGlassWidth - 1;
        EXPECT_EQ(shown[static_cast<std::size_t>(corner)], vboard::Ink::Black);
        EXPECT_TRUE(vboard::asleep()) << "closing an awake panel puts it to sleep";
        EXPECT_EQ(vboard::violation_count(), 0);
    }
}

TEST(LibepaperPanel, PartialRefreshesMatchTheGlassAndLeaveNoGhosts) {
    for (const Orientation orientation : {Orientation::Landscape, Orientation::Portrait}) {
        vboard::reset();
        Panel panel(quick(100));
        panel.show(Picture(orientation, Ink::Red));  // a red glass first: the first partial is a full refresh
        Picture expected = step_picture(0, orientation);
        for (int step = 0; step < 12; ++step) {
            const Picture drawn = step_picture(step, orientation);
            // Odd steps give a window: only its band of the glass follows the picture.
            if (step % 2 == 1) {
                const epaper::Window window{10, 20, 30, 40};
                panel.show_partial(drawn, window);
                for (int y = 0; y < drawn.height(); ++y)
                    for (int x = 0; x < drawn.width(); ++x) {
                        const bool in_band = orientation == Orientation::Landscape ? (x >= 10 && x < 40)
                                                                                   : (y >= 20 && y < 60);
                        if (in_band) expected.set(x, y, drawn.at(x, y));
                    }
            } else {
                panel.show_partial(drawn);
                expected = drawn;
            }
            ASSERT_EQ(vboard::glass(), glass_of(expected)) << "step " << step;
            ASSERT_EQ(vboard::ram26(), vboard::ram24()) << "step " << step << ": the old picture is the glass's";
        }
        EXPECT_EQ(vboard::violation_count(), 0);
        for (const std::string& note : note_texts()) EXPECT_EQ(note.find("ghosts"), std::string::npos) << note;
        // One base-map refresh, then partial refreshes only.
        const std::vector<std::uint32_t> controls = refresh_controls();
        ASSERT_EQ(controls.size(), 13u);
        EXPECT_EQ(controls[1], 0xF4u);
        EXPECT_EQ(std::count(controls.begin(), controls.end(), 0xFFu), 11);
    }
}

TEST(LibepaperPanel, EveryNthPartialRefreshIsAFullOne) {
    vboard::reset();
    Panel panel(quick(3));
    std::vector<int> counts;
    for (int step = 0; step < 9; ++step) {
        panel.show_partial(step_picture(step));
        counts.push_back(panel.partials_since_full());
    }
    EXPECT_EQ(counts, (std::vector<int>{0, 1, 2, 3, 0, 1, 2, 3, 0}));
    const std::vector<std::uint32_t> controls = refresh_controls();
    EXPECT_EQ(controls, (std::vector<std::uint32_t>{0xF4, 0xFF, 0xFF, 0xFF, 0xF4, 0xFF, 0xFF, 0xFF, 0xF4}));
    // After a sleep the panel starts afresh with a full refresh.
    panel.sleep();
    EXPECT_FALSE(panel.is_awake());
    panel.show_partial(step_picture(9));
    EXPECT_EQ(refresh_controls().back(), 0xF4u);
    EXPECT_EQ(vboard::glass(), glass_of(step_picture(9)));
}

struct FailureCase {
    const char* name;
    unsigned faults;
    ErrorKind kind;
    const char* message_part;
    friend void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }
};

class LibepaperFailure : public testing::TestWithParam<FailureCase> {};

TEST_P(LibepaperFailure, IsAnErrorOfItsKindAndTheNextPanelWorks) {
    const FailureCase& c = GetParam();
    vboard::Options options;
    options.faults = c.faults;
    vboard::reset(options);
    try {
        Panel panel(quick());
        panel.show(Picture());
        FAIL() << "no error";
    } catch (const Error& error) {
        EXPECT_EQ(error.kind(), c.kind);
        EXPECT_NE(std::string(error.what()).find(c.message_part), std::string::npos) << error.what();
    }
    vboard::reset();
    Panel panel(quick());
    panel.show(Picture(Orientation::Landscape, Ink::Black));
    EXPECT_EQ(vboard::glass(), glass_of(Picture(Orientation::Landscape, Ink::Black)));
}

INSTANTIATE_TEST_SUITE_P(
    Faults, LibepaperFailure,
    testing::Values(FailureCase{"chip_open", vboard::kFaultChipOpen, ErrorKind::LinkSetup, "/dev/gpiochip0"},
                    FailureCase{"spi_open", vboard::kFaultSpiOpen, ErrorKind::LinkSetup, "/dev/spidev0.0"},
                    FailureCase{"stuck_busy", vboard::kFaultStuckBusy, ErrorKind::BusyTimeout, "200 ms"},
                    FailureCase{"no_panel", vboard::kFaultNoPanel, ErrorKind::BusyTimeout, "GPIO 24"}),
    [](const testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

TEST(LibepaperPanel, RefusesBadArgumentsAndCallsOnAClosedPanel) {
    vboard::reset();
    auto config_with = [](auto change) {
        PanelConfig config = quick();
        change(config);
        return config;
    };
    EXPECT_EQ(kind_of([&] { Panel p(config_with([](PanelConfig& c) { c.spi_speed_hz = 20'000'001; })); }),
              ErrorKind::BadArgument);
    EXPECT_EQ(kind_of([&] { Panel p(config_with([](PanelConfig& c) { c.full_refresh_every = 0; })); }),
              ErrorKind::BadArgument);
    Panel panel(quick());
    EXPECT_EQ(kind_of([] { Panel second(quick()); }), ErrorKind::LinkSetup) << "one panel a process";
    EXPECT_EQ(kind_of([&] { panel.show_partial(Picture(Orientation::Landscape, Ink::Red)); }), ErrorKind::BadArgument);
    EXPECT_EQ(kind_of([&] { panel.show_partial(Picture(), epaper::Window{240, 0, 11, 10}); }), ErrorKind::BadArgument);
    EXPECT_EQ(kind_of([&] { panel.show_partial(Picture(), epaper::Window{0, 0, 0, 10}); }), ErrorKind::BadArgument);
    EXPECT_EQ(vboard::refresh_count(), 0) << "nothing refused reaches the panel";
    Panel moved = std::move(panel);
    EXPECT_EQ(kind_of([&] { panel.show(Picture()); }), ErrorKind::PanelClosed);
    moved.close();
    EXPECT_EQ(kind_of([&] { moved.clear(); }), ErrorKind::PanelClosed);
    EXPECT_EQ(kind_of([&] { moved.sleep(); }), ErrorKind::PanelClosed);
    Panel again(quick());  // the link was given back
    EXPECT_TRUE(again.is_open());
}

// --- request_stop -------------------------------------------------------------

// The board raises SIGUSR1 after a chosen event; the handler asks the library
// to stop, as a program's SIGINT handler does.
extern "C" void ask_stop(int) { epaper::request_stop(); }

struct StopRun {
    std::vector<std::string> before_close;  // the wire up to the failed call's end
    std::vector<std::string> after_close;   // and what close() added
    ErrorKind kind = ErrorKind::LinkSetup;
    bool thrown = false;
    bool awake = false;
    std::vector<std::chrono::milliseconds> notices;
};

std::vector<std::chrono::milliseconds> g_notices;
void note_wait(std::chrono::milliseconds at_most) { g_notices.push_back(at_most); }

StopRun show_stopped_after(std::size_t event) {
    vboard::Options options;
    options.interrupt_after_events = event;
    options.interrupt_signal = SIGUSR1;
    vboard::reset(options);
    struct sigaction action {}, before {};
    action.sa_handler = ask_stop;
    sigemptyset(&action.sa_mask);
    sigaction(SIGUSR1, &action, &before);
    g_notices.clear();
    epaper::clear_stop_request();
    StopRun run;
    {
        PanelConfig config = quick();
        config.stop_wait_notice = note_wait;
        Panel panel(config);
        try {
            panel.show(step_picture(1));
        } catch (const Error& error) {
            run.thrown = true;
            run.kind = error.kind();
        }
        run.awake = panel.is_awake();
        run.before_close = wire_lines();
        panel.close();
    }
    const std::vector<std::string> all = wire_lines();
    run.after_close.assign(all.begin() + static_cast<std::ptrdiff_t>(run.before_close.size()), all.end());
    run.notices = g_notices;
    sigaction(SIGUSR1, &before, nullptr);
    return run;
}

// stop_on_signals: the first stop signal is kept and asks for the stop, a
// second one ends the program by its default action, and a signal ignored
// when the program started stays ignored.
TEST(LibepaperStopDeathTest, StopOnSignalsKeepsTheFirstAndEndsAtTheSecond) {
    GTEST_FLAG_SET(death_test_style, epd_test::kDeathTestStyle);
    EXPECT_EXIT(
        {
            std::signal(SIGHUP, SIG_IGN);
            epaper::clear_stop_request();
            epaper::stop_on_signals();
            std::raise(SIGHUP);
            if (epaper::stop_requested() || epaper::stop_signal() != 0) std::_Exit(1);
            std::raise(SIGTERM);
            if (!epaper::stop_requested() || epaper::stop_signal() != SIGTERM) std::_Exit(2);
            std::raise(SIGINT);
            std::_Exit(3);
        },
        testing::KilledBySignal(SIGINT), "");
}

// A stop inside a RAM transfer ends the call at the transfer's end: nothing
// more is sent, the call throws Error(Stopped), close() puts the awake panel
// to sleep; a stop before the panel was started leaves it unstarted, so
// close() sends nothing; a stop during the refresh's busy wait is told to
// the notice, waits for the wait's end, and the call ends as it would have.
TEST(LibepaperStop, StopsAtTheDriversNextSafePoint) {
    vboard::reset();
    {
        Panel panel(quick());
        panel.show(step_picture(1));
    }
    const std::vector<std::string> clean = wire_lines();  // the show, then close's sleep
    ASSERT_GE(clean.size(), 2u);
    EXPECT_EQ(std::vector<std::string>(clean.end() - 2, clean.end()), (std::vector<std::string>{"cmd 10", "data 01"}));
    const auto index_of = [&](const std::string& line) {
        return static_cast<std::size_t>(std::find(clean.begin(), clean.end(), line) - clean.begin());
    };
    const std::size_t ram = index_of("cmd 24") + 1 + 100;  // 1-based: the 100th data byte of 0x24
    ASSERT_LT(ram, clean.size());

    // The 4,000 data bytes of 0x24 go out as one transfer: a stop asked
    // during it is taken at its end, before the next command.
    const std::size_t ram_end = index_of("cmd 24") + 1 + 4000;
    ASSERT_TRUE(clean.at(ram_end).starts_with("cmd ")) << clean.at(ram_end);
    const StopRun in_ram = show_stopped_after(ram);
    EXPECT_TRUE(in_ram.thrown && in_ram.kind == ErrorKind::Stopped);
    EXPECT_EQ(in_ram.before_close, std::vector<std::string>(clean.begin(), clean.begin() + static_cast<std::ptrdiff_t>(ram_end)))
        << "the stop came at the end of the RAM's transfer";
    EXPECT_TRUE(in_ram.awake);
    EXPECT_EQ(in_ram.after_close, (std::vector<std::string>{"cmd 10", "data 01"}));
    EXPECT_TRUE(in_ram.notices.empty());
    EXPECT_TRUE(epaper::stop_requested());

    // Line 2 is the reset pulse's low edge: the next safe point is 0x12.
    ASSERT_EQ(clean.at(1), "reset 0");
    const StopRun before_init = show_stopped_after(2);
    EXPECT_TRUE(before_init.thrown && before_init.kind == ErrorKind::Stopped);
    EXPECT_FALSE(before_init.awake) << "0x12 was never sent";
    EXPECT_EQ(std::count(before_init.before_close.begin(), before_init.before_close.end(), "cmd 12"), 0);
    EXPECT_TRUE(before_init.after_close.empty());

    const std::size_t refresh = index_of("cmd 20") + 1;
    const StopRun in_refresh = show_stopped_after(refresh);
    EXPECT_FALSE(in_refresh.thrown) << "the refresh was the call's last step";
    ASSERT_EQ(in_refresh.notices.size(), 1u);
    EXPECT_GT(in_refresh.notices[0].count(), 0);
    EXPECT_LE(in_refresh.notices[0], quick().busy_limit);
    EXPECT_EQ(in_refresh.before_close, std::vector<std::string>(clean.begin(), clean.end() - 2)) << "all but the close's sleep";
    EXPECT_EQ(in_refresh.after_close, (std::vector<std::string>{"cmd 10", "data 01"}));

    // While the request holds, every call that talks to the panel stops at
    // once; sleep and close do not. Cleared, the panel works again.
    vboard::reset();
    {
        Panel panel(quick());
        EXPECT_EQ(kind_of([&] { panel.clear(); }), ErrorKind::Stopped);
        EXPECT_EQ(kind_of([&] { panel.show_partial(step_picture(2)); }), ErrorKind::Stopped);
        EXPECT_EQ(wire_lines(), std::vector<std::string>{"reset 0"}) << "only the reset line's claim";
        epaper::clear_stop_request();
        panel.show_fast(Picture(Orientation::Landscape, Ink::Black));
        panel.clear_fast();
        EXPECT_TRUE(vboard::glass_is_white());
        EXPECT_EQ(refresh_controls().back(), 0xC7u);
        epaper::request_stop();
        panel.sleep();
        EXPECT_TRUE(vboard::asleep());
        epaper::clear_stop_request();
    }
}

}  // namespace
