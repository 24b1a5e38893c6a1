// libepaper prints nothing and never ends the process: every road through
// it, failures included, with standard output captured, under a guard that
// fails the test when the process exits before the test's end.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include <epaper/epaper.hpp>

#include "expected_stream.h"
#include "virtual_board.h"

namespace {

using epaper::Ink;
using epaper::Picture;

bool g_test_ended = false;

void fail_if_ended_early() {
    if (g_test_ended) return;
    std::fputs("libepaper ended the process during the test\n", stderr);
    _exit(97);
}

template <typename Call>
void expect_error(Call&& call) {
    try {
        call();
        ADD_FAILURE() << "no error";
    } catch (const epaper::Error&) {
    }
}

TEST(LibepaperQuiet, WritesNothingToStandardOutputAndNeverExits) {
    std::atexit(fail_if_ended_early);
    epaper::PanelConfig config;
    config.busy_limit = std::chrono::milliseconds(100);
    const std::string out = epd_test::capture_stdout([&] {
        for (const unsigned faults : {0u, unsigned{vboard::kFaultChipOpen}, unsigned{vboard::kFaultSpiOpen},
                                      unsigned{vboard::kFaultStuckBusy}, unsigned{vboard::kFaultNoPanel}}) {
            vboard::Options options;
            options.faults = faults;
            vboard::reset(options);
            try {
                epaper::Panel panel(config);
                Picture picture;
                epaper::Canvas canvas(picture);
                canvas.text(0, 0, "quiet", epaper::Font::Size12);
                expect_error([&] { canvas.circle(-1, 300, 4); });  // the drawing library would print here
                panel.show(picture);
                panel.show_partial(picture);
                panel.show_partial(picture, epaper::Window{0, 0, 8, 8});
                panel.show_fast(picture);
                panel.clear();
                panel.sleep();
                expect_error([&] { panel.show_partial(Picture(epaper::Orientation::Portrait, Ink::Red)); });
            } catch (const epaper::Error&) {
                // the faulted boards fail here; nothing may be printed on the way
            }
        }
        expect_error([] { (void)Picture::load("/nonexistent/picture.png"); });
        expect_error([] { (void)Picture::load_png({1, 2, 3}); });
    });
    EXPECT_EQ(out, "");
    g_test_ended = true;
}

}  // namespace
