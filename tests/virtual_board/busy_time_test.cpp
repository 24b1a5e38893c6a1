// Busy time on the model alone: how long each busy period lasts on the
// modelled clock, by counted reads, in time, or as a captured line shows it.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "model_bench.h"

namespace {

using vboard::detail::PanelModel;
using vboard_test::Bench;
using vboard_test::kPanel;

// --- The modelled clock -------------------------------------------------------

struct DurationCase {
    const char* name;
    std::uint8_t control;  // 0: a 0x12
    std::int64_t ns;       // with the default durations
    friend void PrintTo(const DurationCase& c, std::ostream* os) { *os << c.name; }
};

class BusyPeriod : public testing::TestWithParam<DurationCase> {};

TEST_P(BusyPeriod, LastsItsKindsDurationOnTheModelledClock) {
    // Counted reads: the wait that ends the period moves the clock to its end.
    Bench bench(kPanel);
    if (GetParam().control == 0) {
        bench.cmd(0x12);
        bench.wait();
    } else {
        bench.refresh(GetParam().control);
    }
    EXPECT_EQ(bench.panel.now_ns(), GetParam().ns);

    // In time: busy until the clock reaches the period's end, reads or not.
    Bench timed(PanelModel::Config{.busy_in_time = true});
    if (GetParam().control == 0) {
        timed.cmd(0x12);
    } else {
        timed.cmd(0x22, {GetParam().control});
        timed.cmd(0x20);
    }
    for (int i = 0; i < 10; ++i) ASSERT_TRUE(timed.panel.read_busy());
    timed.panel.advance_to(GetParam().ns - 1);
    EXPECT_TRUE(timed.panel.read_busy());
    timed.panel.advance_to(GetParam().ns);
    EXPECT_FALSE(timed.panel.read_busy());
    EXPECT_EQ(timed.panel.now_ns(), GetParam().ns);
}

INSTANTIATE_TEST_SUITE_P(Kinds, BusyPeriod,
                         testing::Values(DurationCase{"SoftReset", 0, 10'000'000},
                                         DurationCase{"LoadOnly", 0xB1, 100'000'000},
                                         DurationCase{"Full", 0xF7, 15'000'000'000},
                                         DurationCase{"Fast", 0xC7, 15'000'000'000},
                                         DurationCase{"Partial", 0xFF, 400'000'000}),
                         [](const testing::TestParamInfo<DurationCase>& info) { return info.param.name; });

TEST(BusyPeriod, TakesTheConfiguredDurations) {
    Bench bench(PanelModel::Config{.durations = {.reset_ns = 1, .load_ns = 20, .full_ns = 300, .partial_ns = 4000}});
    bench.cmd(0x12);
    bench.wait();
    EXPECT_EQ(bench.panel.now_ns(), 1);
    for (auto [control, ns] : {std::pair<std::uint8_t, std::int64_t>{0xB1, 20}, {0xF7, 300}, {0xFF, 4000}}) {
        const std::int64_t before = bench.panel.now_ns();
        bench.refresh(control);
        EXPECT_EQ(bench.panel.now_ns() - before, ns) << vboard::hex_byte(control);
    }
    // A display with the clock off drives nothing: it lasts as long as a load.
    const std::int64_t before = bench.panel.now_ns();
    bench.refresh(0x04);
    EXPECT_EQ(bench.panel.now_ns() - before, 20);
}

// A capture's busy line in place of the durations (epaper_replay): busy is
// the line's level, whatever the clock; high while asleep all the same.
TEST(BusyPeriod, FollowsACapturedLineInsteadOfTheDurations) {
    Bench bench(PanelModel::Config{.busy_from_line = true});
    bench.refresh(0xF7);
    EXPECT_FALSE(bench.panel.busy()) << "the line never rose";
    bench.panel.set_busy_line(true);
    bench.panel.advance(1'000'000'000'000);  // long past any modelled period
    EXPECT_TRUE(bench.panel.busy());
    bench.cmd(0x7F);
    bench.reset_pulse();  // during the refresh the line still shows
    EXPECT_EQ(bench.take("violation"),
              (std::vector<std::string>{"cmd 7F while busy",
                                        "reset pulse while busy with cmd 20: the refresh is cut short"}));
    bench.panel.set_busy_line(false);
    bench.cmd(0x10, {0x01});
    EXPECT_TRUE(bench.panel.busy()) << "asleep";
    EXPECT_TRUE(bench.take("violation").empty());
}

// A program that waits out the datasheet's 10 ms after 0x12 instead of
// polling: the period ends when the clock reaches its end.
TEST(BusyPeriod, EndsWhenTheClockReachesItsEndWithoutReads) {
    for (const auto& [pause_ns, violations] : {std::pair<std::int64_t, std::size_t>{5'000'000, 4}, {10'000'000, 0}}) {
        Bench bench(kPanel);
        bench.cmd(0x12);
        bench.panel.advance(pause_ns);
        bench.cmd(0x01, {0xF9, 0x00, 0x00});
        EXPECT_EQ(bench.take("violation").size(), violations) << pause_ns << " ns";
    }
}

}  // namespace
