// libepaper's Panel on the virtual board, in process: what reaches the glass,
// the partial refreshes' old picture, the full refresh every N partials, and
// every failure as an Error of its kind.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <epaper/epaper.hpp>

#include "virtual_board.h"

namespace {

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

template <typename Call>
ErrorKind kind_of(Call&& call) {
    try {
        call();
    } catch (const Error& error) {
        return error.kind();
    }
    ADD_FAILURE() << "no error";
    return ErrorKind::LinkSetup;
}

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

}  // namespace
