// Panel::probe on the virtual board's panels: a healthy one, none on the
// wires, one whose busy line is stuck high and one that takes no byte; what
// it saw and what it sent, the panel left asleep; its refusals and its stop.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <iterator>
#include <string>
#include <vector>

#include <epaper/epaper.hpp>

#include "library_calls.h"
#include "virtual_board.h"

namespace {

using libepaper_test::kind_of;
using libepaper_test::wire_lines;

using namespace std::chrono_literals;
using epaper::Error;
using epaper::ErrorKind;
using epaper::Panel;
using epaper::PanelConfig;
using epaper::ProbeLimits;
using epaper::ProbeResult;

bool sent(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// A short stuck limit keeps the stuck cases quick; the rise keeps its default.
constexpr ProbeLimits kQuick{1000us, 100ms};

struct ProbeCase {
    const char* name;
    unsigned faults;
    bool busy_high_before;  // busy_line_high() before the probe
    bool ready, rose, fell;
    bool twelve_on_wire;  // 0x12 reached the wire
    bool sleep_on_wire;   // and 0x10 0x01 closed it (never to a panel still busy)
    bool controller_asleep;  // the board's controller took the sleep
    friend void PrintTo(const ProbeCase& c, std::ostream* os) { *os << c.name; }
};

class LibepaperProbe : public testing::TestWithParam<ProbeCase> {};

TEST_P(LibepaperProbe, SeesThePanelAsItIsAndLeavesItAsleep) {
    const ProbeCase& c = GetParam();
    vboard::Options options;
    options.faults = c.faults;
    vboard::reset(options);
    epaper::clear_stop_request();
    Panel panel;
    EXPECT_EQ(panel.busy_line_high(), c.busy_high_before);
    const ProbeResult r = panel.probe(kQuick);
    EXPECT_EQ(r.ready_after_reset, c.ready);
    EXPECT_EQ(r.rose, c.rose);
    EXPECT_EQ(r.fell, c.fell);
    EXPECT_EQ(r.answered(), c.ready && c.rose && c.fell);
    if (r.rose) {
        EXPECT_LE(r.rise_time, kQuick.rise_within);
    } else {
        EXPECT_EQ(r.rise_time.count(), 0);
    }
    if (r.fell) {
        EXPECT_GE(r.fall_time, r.rise_time);
        EXPECT_LE(r.fall_time, kQuick.stuck_after);
    } else {
        EXPECT_EQ(r.fall_time.count(), 0);
    }
    const std::vector<std::string> lines = wire_lines();
    EXPECT_EQ(sent(lines, "cmd 12"), c.twelve_on_wire);
    std::vector<std::string> bytes;  // the commands and data, without the board's notes on them
    std::copy_if(lines.begin(), lines.end(), std::back_inserter(bytes),
                 [](const std::string& line) { return line.starts_with("cmd ") || line.starts_with("data "); });
    const bool sleep_last = bytes.size() >= 2 && bytes[bytes.size() - 2] == "cmd 10" && bytes.back() == "data 01";
    EXPECT_EQ(sleep_last, c.sleep_on_wire) << testing::PrintToString(lines);
    EXPECT_FALSE(panel.is_awake()) << "the probe ends with deep sleep, or nothing sent to a busy panel";
    EXPECT_EQ(vboard::asleep(), c.controller_asleep);
    EXPECT_EQ(vboard::violation_count(), 0) << testing::PrintToString(lines);
    panel.close();
    EXPECT_EQ(wire_lines(), lines) << "close has nothing left to send";
}

INSTANTIATE_TEST_SUITE_P(
    Panels, LibepaperProbe,
    testing::Values(ProbeCase{"answering", 0, false, true, true, true, true, true, true},
                    ProbeCase{"no_panel", vboard::kFaultNoPanel, true, false, false, false, false, false, false},
                    ProbeCase{"stuck_busy", vboard::kFaultStuckBusy, true, false, false, false, false, false, false},
                    // Its bytes reach no controller: none on the wire, BUSY never rises.
                    ProbeCase{"deaf_panel", vboard::kFaultDeafPanel, false, true, false, false, false, false, false}),
    [](const testing::TestParamInfo<ProbeCase>& info) { return std::string(info.param.name); });

TEST(LibepaperProbe, RefusesLimitsOutOfRangeAndAClosedPanel) {
    vboard::reset();
    epaper::clear_stop_request();
    Panel panel;
    EXPECT_EQ(kind_of([&] { panel.probe({0us, 100ms}); }), ErrorKind::BadArgument);
    EXPECT_EQ(kind_of([&] { panel.probe({1000us, 0ms}); }), ErrorKind::BadArgument);
    EXPECT_EQ(wire_lines(), std::vector<std::string>{"reset 0"}) << "only the reset line's claim";
    panel.close();
    EXPECT_EQ(kind_of([&] { panel.probe(); }), ErrorKind::PanelClosed);
    EXPECT_EQ(kind_of([&] { panel.busy_line_high(); }), ErrorKind::PanelClosed);
}

extern "C" void probe_ask_stop(int) { epaper::request_stop(); }

// A run of the board that raises SIGUSR1 right after its event number `event`
// (from 1), the library asked to stop by the handler.
class StopAfter {
public:
    explicit StopAfter(std::size_t event) {
        vboard::Options options;
        options.interrupt_after_events = event;
        options.interrupt_signal = SIGUSR1;
        vboard::reset(options);
        epaper::clear_stop_request();
        struct sigaction action {};
        action.sa_handler = probe_ask_stop;
        sigemptyset(&action.sa_mask);
        sigaction(SIGUSR1, &action, &before_);
    }
    ~StopAfter() {
        sigaction(SIGUSR1, &before_, nullptr);
        epaper::clear_stop_request();
    }

private:
    struct sigaction before_ {};
};

// Asked to stop before it begins, the probe sends nothing; asked during the
// reset pulse, it stops before 0x12 with the panel awake, and close() puts
// it to sleep.
TEST(LibepaperProbe, StopsBeforeItBeginsAndAfterTheResetPulse) {
    vboard::reset();
    epaper::request_stop();
    {
        Panel panel;
        EXPECT_EQ(kind_of([&] { panel.probe(); }), ErrorKind::Stopped);
        EXPECT_FALSE(panel.is_awake());
        EXPECT_EQ(wire_lines(), std::vector<std::string>{"reset 0"}) << "only the reset line's claim";
    }
    epaper::clear_stop_request();

    {
        const StopAfter stop(2);  // the reset pulse's low edge
        Panel panel;
        EXPECT_EQ(kind_of([&] { panel.probe(); }), ErrorKind::Stopped);
        EXPECT_TRUE(panel.is_awake());
        const std::vector<std::string> stopped = wire_lines();
        EXPECT_FALSE(sent(stopped, "cmd 12"));
        EXPECT_FALSE(sent(stopped, "cmd 10"));
        panel.close();
        const std::vector<std::string> closed = wire_lines();
        EXPECT_EQ(std::vector<std::string>(closed.begin() + static_cast<std::ptrdiff_t>(stopped.size()), closed.end()),
                  (std::vector<std::string>{"cmd 10", "data 01"}));
    }
}

}  // namespace
