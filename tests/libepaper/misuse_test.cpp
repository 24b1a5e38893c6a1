// libepaper misused: windows at the ends of int, values of its enumerations
// that name none, a stop notice that throws, and a Panel used from a process
// forked after it was opened. Each is refused or contained, and the panel
// on the virtual board sees nothing of it.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <csignal>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <epaper/epaper.hpp>

#include "library_calls.h"
#include "virtual_board.h"

namespace {

using libepaper_test::kind_of;
using libepaper_test::wire_lines;

using epaper::Canvas;
using epaper::ErrorKind;
using epaper::Font;
using epaper::Ink;
using epaper::Orientation;
using epaper::Panel;
using epaper::PanelConfig;
using epaper::Picture;
using epaper::Window;

PanelConfig quick() {
    PanelConfig config;
    config.busy_limit = std::chrono::milliseconds(200);
    return config;
}

TEST(LibepaperMisuse, WindowsThatLeaveThePictureAreRefusedWhateverTheirSums) {
    constexpr int kMax = INT_MAX, kMin = INT_MIN;
    for (const Orientation orientation : {Orientation::Landscape, Orientation::Portrait}) {
        SCOPED_TRACE(orientation == Orientation::Landscape ? "landscape" : "portrait");
        vboard::reset();
        Panel panel(quick());
        Picture picture(orientation);
        panel.show_base(picture);
        const std::size_t sent = wire_lines().size();
        const int w = picture.width(), h = picture.height();
        const Window refused[] = {
            {1, 0, kMax, 1},  {0, 1, 1, kMax},  {kMax, 0, 1, 1}, {0, kMax, 1, 1},    {kMax, kMax, kMax, kMax},
            {0, 0, kMax, h},  {0, 0, w, kMax},  {-1, 0, 10, 10}, {0, kMin, 1, kMax}, {kMin, 0, kMax, 1},
            {w - 1, 0, 2, 1}, {0, h - 1, 1, 2}, {0, 0, 0, 1},    {0, 0, 1, kMin},    {w, 0, 1, 1},
        };
        for (const Window& window : refused) {
            SCOPED_TRACE(testing::Message()
                         << window.x << ", " << window.y << ", " << window.width << " x " << window.height);
            EXPECT_EQ(kind_of([&] { panel.show_partial(picture, window); }), ErrorKind::BadArgument);
        }
        EXPECT_EQ(wire_lines().size(), sent) << "nothing refused reaches the panel";
        // The picture's last pixel, the smallest window at the far corner, is taken.
        picture.set(w - 1, h - 1, Ink::Black);
        panel.show_partial(picture, Window{w - 1, h - 1, 1, 1});
        const std::size_t corner = orientation == Orientation::Landscape ? 250 * 122 - 1 : 121 * 250;
        EXPECT_EQ(vboard::glass()[corner], vboard::Ink::Black);
        EXPECT_EQ(vboard::violation_count(), 0);
    }
}

TEST(LibepaperMisuse, EnumeratorsThatNameNoneAreRefusedBeforeUse) {
    const auto ink = [](int value) { return static_cast<Ink>(value); };
    const auto font = [](int value) { return static_cast<Font>(value); };
    Picture picture;
    Canvas canvas(picture);
    const std::vector<std::pair<const char*, std::function<void()>>> calls = {
        {"picture fill", [&] { Picture p(Orientation::Landscape, ink(7)); }},
        {"picture orientation", [&] { Picture p(static_cast<Orientation>(99)); }},
        {"set", [&] { picture.set(0, 0, ink(3)); }},
        {"fill", [&] { picture.fill(ink(99)); }},
        {"point", [&] { canvas.point(5, 5, ink(7)); }},
        {"line", [&] { canvas.line(0, 0, 9, 9, ink(255)); }},
        {"rectangle", [&] { canvas.rectangle(0, 0, 9, 9, ink(3), true); }},
        {"circle", [&] { canvas.circle(20, 20, 5, ink(7)); }},
        {"text ink", [&] { canvas.text(0, 0, "a", Font::Size8, ink(7)); }},
        {"text font", [&] { canvas.text(0, 0, "a", font(99)); }},
        {"glyph size", [&] { (void)epaper::glyph_size(font(7)); }},
        {"text width", [&] { (void)Canvas::text_width("a", font(-1)); }},
        {"busy wait",
         [&] {
             PanelConfig config = quick();
             config.busy_wait = static_cast<epaper::BusyWait>(7);
             Panel panel(config);
         }},
    };
    vboard::reset();
    for (const auto& [name, call] : calls) {
        SCOPED_TRACE(name);
        EXPECT_EQ(kind_of(call), ErrorKind::BadArgument);
    }
    EXPECT_EQ(picture, Picture()) << "a refused call draws nothing";
    EXPECT_TRUE(wire_lines().empty()) << "a refused setting opens nothing";
    // The other settings out of range, and the ends of what text_width counts.
    for (const auto limit :
         {std::chrono::milliseconds(0), std::chrono::milliseconds(3'600'001), std::chrono::milliseconds::max()}) {
        PanelConfig config = quick();
        config.busy_limit = limit;
        EXPECT_EQ(kind_of([&] { Panel panel(config); }), ErrorKind::BadArgument) << limit.count();
    }
    {
        Panel panel(quick());
        EXPECT_EQ(kind_of([&] {
                      (void)panel.probe({std::chrono::hours(2), std::chrono::milliseconds(100)});
                  }),
                  ErrorKind::BadArgument);
        EXPECT_EQ(kind_of([&] {
                      (void)panel.probe({std::chrono::microseconds(1000), std::chrono::milliseconds::max()});
                  }),
                  ErrorKind::BadArgument);
    }
    // A text one glyph wider than an int counts, in pages that are only mapped.
    const std::size_t length = INT_MAX / 17 + 1;
    void* pages = mmap(nullptr, length, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    ASSERT_NE(pages, MAP_FAILED);
    const std::string_view wide(static_cast<const char*>(pages), length);
    EXPECT_EQ(kind_of([&] { (void)Canvas::text_width(wide, Font::Size24); }), ErrorKind::BadArgument);
    EXPECT_EQ(Canvas::text_width(wide.substr(1), Font::Size24), (INT_MAX / 17) * 17);
    munmap(pages, length);
}

// The board raises SIGUSR1 once the refresh's command is on the wire; the
// handler asks for the stop, and the notice that hears of it throws.
extern "C" void ask_stop_now(int) { epaper::request_stop(); }
int g_notices = 0;
void throwing_notice(std::chrono::milliseconds) {
    ++g_notices;
    throw std::runtime_error("the program's notice failed");
}

TEST(LibepaperMisuse, ANoticeThatThrowsIsDroppedAndTheWaitRunsToItsEnd) {
    // Where the refresh's 0x20 is in a clean run of the same show.
    vboard::reset();
    {
        Panel panel(quick());
        panel.show(Picture(Orientation::Landscape, Ink::Black));
    }
    const std::vector<std::string> clean = wire_lines();
    const auto refresh = static_cast<std::size_t>(std::find(clean.begin(), clean.end(), "cmd 20") - clean.begin()) + 1;
    ASSERT_LT(refresh, clean.size());

    vboard::Options options;
    options.interrupt_after_events = refresh;
    options.interrupt_signal = SIGUSR1;
    vboard::reset(options);
    struct sigaction action {
    }, before{};
    action.sa_handler = ask_stop_now;
    sigemptyset(&action.sa_mask);
    sigaction(SIGUSR1, &action, &before);
    epaper::clear_stop_request();
    g_notices = 0;
    {
        PanelConfig config = quick();
        config.stop_wait_notice = throwing_notice;
        Panel panel(config);
        EXPECT_NO_THROW(panel.show(Picture(Orientation::Landscape, Ink::Black))) << "the refresh was the last step";
        EXPECT_EQ(wire_lines(), std::vector<std::string>(clean.begin(), clean.end() - 2));
    }
    sigaction(SIGUSR1, &before, nullptr);
    epaper::clear_stop_request();
    EXPECT_EQ(g_notices, 1);
    EXPECT_EQ(wire_lines(), clean) << "close put the panel to sleep once its refresh was over";
    EXPECT_EQ(vboard::violation_count(), 0);
    EXPECT_TRUE(vboard::asleep());
}

// In a child forked after the panel was opened, every call that talks to the
// panel is refused and the child's destructor sends nothing; the parent's
// panel goes on.
TEST(LibepaperMisuse, AForkedChildCannotDriveItsParentsPanel) {
    vboard::reset();
    Panel panel(quick());
    panel.show_base(Picture());
    const std::size_t before = wire_lines().size();
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Each failed check sets a bit of the exit status; alarm bounds the child.
        alarm(10);
        int failed = 0;
        const auto refused = [](auto&& call) {
            try {
                call();
            } catch (const epaper::Error& error) {
                return error.kind() == ErrorKind::PanelClosed &&
                       std::string(error.what()).find("forked") != std::string::npos;
            }
            return false;
        };
        if (panel.is_open() || panel.is_awake()) failed |= 1;
        if (!refused([&] { panel.show(Picture()); })) failed |= 2;
        if (!refused([&] { panel.show_partial(Picture()); })) failed |= 4;
        if (!refused([&] { panel.sleep(); })) failed |= 8;
        if (!refused([&] { (void)panel.busy_line_high(); })) failed |= 16;
        panel.close();
        { Panel moved = std::move(panel); }  // destroyed here, in the child
        if (wire_lines().size() != before) failed |= 32;
        _exit(failed);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the child ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the checks that failed in the child, as bits";
    EXPECT_TRUE(panel.is_open() && panel.is_awake());
    Picture next;
    next.set(0, 0, Ink::Black);
    panel.show_partial(next);
    EXPECT_EQ(vboard::glass()[0], vboard::Ink::Black);
}

}  // namespace
