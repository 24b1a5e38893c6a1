// The busy wait of both links: reads without pause until the line gives 0,
// and the time limit after which the run stops waiting for the panel.
#include <chrono>
#include <map>
#include <ostream>
#include <string>

#include "driver_fixture.h"

namespace {

using Clock = std::chrono::steady_clock;

// The stand-in call that reads the busy line, keyed by program.
const std::map<std::string, std::string> kBusyReadCall = {{"lgpio", "lgGpioRead("}, {"wiringpi", "digitalRead(5)"}};

bool is_busy_read(const std::string& call) { return call.rfind(kBusyReadCall.at(EPD_TEST_PROGRAM), 0) == 0; }

int busy_reads(const std::vector<std::string>& calls) {
    int reads = 0;
    for (const std::string& call : calls) {
        reads += is_busy_read(call) ? 1 : 0;
    }
    return reads;
}

TEST_F(BoardTest, BusyWaitReadsUntilTheLineGivesZero) {
    vboard::Options options;
    options.record_calls = true;
    options.busy_reads = 3;
    start(options);
    EPD_HW_Init();
    Epaper_Write_Command(0x12);  // busy for three reads
    mark();
    Epaper_READBUSY();
    EXPECT_EQ(busy_reads(calls()), 4);
    EXPECT_EQ(calls().size(), 4u);
    mark();
    Epaper_READBUSY();  // ready at the first read
    EXPECT_EQ(busy_reads(calls()), 1);
    EXPECT_TRUE(epd_test::SameEvents(sent(), epd_test::Stream{}.busy().events()));
}

TEST_F(BoardTest, StuckBusyTimesOutOnceAndLaterWaitsReturnAtOnce) {
    vboard::Options options;
    options.record_calls = true;
    options.faults = vboard::kFaultStuckBusy;
    start(options);

    // Three busy waits: the first runs out, the other two do not wait.
    auto begin = Clock::now();
    const std::string first = epd_test::capture_stdout([] { EPD_HW_Init(); });
    const auto first_took = Clock::now() - begin;
    EXPECT_EQ(first, "e-Paper busy timeout!\r\n");
    EXPECT_GE(first_took, epd_wait::kBusyTimeout);
    EXPECT_LT(first_took, 2 * epd_wait::kBusyTimeout);

    // The stream itself still goes out in full: 10 commands, 17 data bytes.
    int commands = 0;
    int data = 0;
    for (const vboard::Event& event : sent()) {
        commands += event.kind == vboard::EventKind::Cmd ? 1 : 0;
        data += event.kind == vboard::EventKind::Data ? 1 : 0;
    }
    EXPECT_EQ(commands, 10);
    EXPECT_EQ(data, 17);

    mark();
    begin = Clock::now();
    const std::string later = epd_test::capture_stdout([] { EPD_Update(); });
    EXPECT_LT(Clock::now() - begin, epd_wait::kBusyTimeout / 2);
    EXPECT_EQ(later, "");
    EXPECT_EQ(busy_reads(calls()), 0);
}

// Asleep, the panel holds busy high: a wait after 0x10 runs to the limit.
TEST_F(BoardTest, BusyWaitAfterDeepSleepRunsIntoTheLimit) {
    start({});
    EPD_HW_Init();
    EPD_DeepSleep();
    const auto begin = Clock::now();
    EXPECT_EQ(epd_test::capture_stdout([] { Epaper_READBUSY(); }), "e-Paper busy timeout!\r\n");
    EXPECT_GE(Clock::now() - begin, epd_wait::kBusyTimeout);
}

// With the panel's timing a refresh holds busy for its modelled duration in
// wall time: a short one ends inside the limit, one longer than the limit
// runs into it.
TEST_F(BoardTest, PanelTimingTestsTheLimitAgainstTheRefreshsLength) {
    vboard::Options options;
    options.panel_timing = true;
    options.durations.full_ns =
        std::chrono::duration_cast<std::chrono::nanoseconds>(epd_wait::kBusyTimeout).count() / 4;
    start(options);
    EPD_HW_Init();
    auto begin = Clock::now();
    EXPECT_EQ(epd_test::capture_stdout([] { EPD_Update(); }), "");
    EXPECT_GE(Clock::now() - begin, epd_wait::kBusyTimeout / 4);

    options.durations.full_ns *= 8;
    start(options);
    EPD_HW_Init();
    begin = Clock::now();
    EXPECT_EQ(epd_test::capture_stdout([] { EPD_Update(); }), "e-Paper busy timeout!\r\n");
    EXPECT_GE(Clock::now() - begin, epd_wait::kBusyTimeout);
}

// A stop asked for (by the signal handler, through the link) while the panel
// is busy is said once, at the first busy read, with the most the wait can
// still take; a wait that finds the panel ready says nothing.
TEST_F(BoardTest, AStopAskedForIsSaidOnceByTheFirstWaitThatWaits) {
    start({});
    EPD_HW_Init();
    EPD_Link_Stop_Asked();
    EXPECT_EQ(epd_test::capture_stdout([] { Epaper_READBUSY(); }), "");
    Epaper_Write_Command(0x12);  // busy for three reads
    const long most = (EPD_BUSY_TIMEOUT_MS + 999) / 1000;
    EXPECT_EQ(epd_test::capture_stdout([] { Epaper_READBUSY(); }),
              "interrupted: waiting for the panel's refresh to end (at most " + std::to_string(most) + " s)\n");
    EXPECT_EQ(epd_test::capture_stdout([] { EPD_Update(); }), "");
    EXPECT_FALSE(EPD_Link_State().busy_timed_out);
}

// A steady clock of the test's own, moved by the test.
struct TestClock {
    using duration = std::chrono::nanoseconds;
    using rep = duration::rep;
    using period = duration::period;
    using time_point = std::chrono::time_point<TestClock>;
    static constexpr bool is_steady = true;
    static inline duration elapsed{};
    static time_point now() { return time_point(elapsed); }
};

// The process is stopped (Ctrl-Z) right after a read that gave busy and
// continued after the limit has passed: the wait reads the line again and
// times out only if the panel is still busy then.
struct PauseCase {
    const char* name;
    bool busy_after_the_pause;
    const char* output;
    friend void PrintTo(const PauseCase& c, std::ostream* os) { *os << c.name; }
};

class PausedWait : public testing::TestWithParam<PauseCase> {};

TEST_P(PausedWait, ReadsTheLineAgainAfterTheDeadline) {
    epd_wait::reset_busy_timeout();
    TestClock::elapsed = {};
    int reads = 0;
    const std::string output = epd_test::capture_stdout([&] {
        epd_wait::wait_while_busy<TestClock>([&] {
            if (++reads == 1) {
                TestClock::elapsed += epd_wait::kBusyTimeout + std::chrono::seconds(45);
                return 1;
            }
            return GetParam().busy_after_the_pause ? 1 : 0;
        });
    });
    EXPECT_EQ(output, GetParam().output);
    EXPECT_EQ(epd_wait::panel_not_responding, GetParam().busy_after_the_pause);
    EXPECT_EQ(reads, 2);
    epd_wait::reset_busy_timeout();
}

INSTANTIATE_TEST_SUITE_P(Waits, PausedWait,
                         testing::Values(PauseCase{"panel_done_meanwhile", false, ""},
                                         PauseCase{"panel_still_busy", true, "e-Paper busy timeout!\r\n"}),
                         [](const testing::TestParamInfo<PauseCase>& info) { return std::string(info.param.name); });

}  // namespace
