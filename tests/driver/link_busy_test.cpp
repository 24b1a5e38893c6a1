// The busy wait of both links: reads without pause until the line gives 0,
// and the time limit after which the run stops waiting for the panel.
#include <chrono>
#include <map>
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

}  // namespace
