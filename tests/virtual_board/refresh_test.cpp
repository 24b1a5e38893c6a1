// What each refresh does with the two RAMs, the busy line around refreshes,
// and sleep.
#include <gtest/gtest.h>

#include <chrono>

#include "board_link.h"
#include "case_names.h"

namespace {

using vboard::Ink;
using vboard_test::fresh_board;
using vboard_test::ink_at;
using vboard_test::LgpioLink;

// Row 0 holds the four combinations of (0x24 bit, 0x26 bit) at sources 0..3:
// (0,0) (0,1) (1,0) (1,1); everywhere else 0x24 is 1 and 0x26 is 0.
class Refresh : public testing::Test {
  protected:
    void SetUp() override {
        link_ = fresh_board();
        link_.address(0x03, 0, 15, 0, 249, 0, 0);
        link_.cmd(0x24, {0x3F});
        link_.data_repeated(0xFF, 3999);
        link_.cmd(0x26, {0x50});
        link_.data_repeated(0x00, 3999);
    }
    // Glass y of source X on gate row 0.
    static Ink source(int x) { return ink_at(0, 121 - x); }
    static int pixels_not(Ink ink) {
        int n = 0;
        for (Ink i : vboard::glass()) n += i != ink;
        return n;
    }
    LgpioLink link_;
};

class FullRefresh : public Refresh, public testing::WithParamInterface<std::uint8_t> {};

TEST_P(FullRefresh, RedWhere26IsSetElseBlackWhere24IsClear) {
    link_.refresh(GetParam());
    EXPECT_EQ(source(0), Ink::Black);
    EXPECT_EQ(source(1), Ink::Red);
    EXPECT_EQ(source(2), Ink::White);
    EXPECT_EQ(source(3), Ink::Red);
    EXPECT_EQ(pixels_not(Ink::White), 3);
    ASSERT_EQ(vboard::refresh_count(), 1);
    EXPECT_EQ(vboard::refresh_glasses()[0], vboard::glass());
    // The RAMs stay as they were.
    EXPECT_EQ(vboard::ram24()[0], 0x3F);
    EXPECT_EQ(vboard::ram26()[0], 0x50);
}

INSTANTIATE_TEST_SUITE_P(Controls, FullRefresh, testing::Values(0xF7, 0xC7, 0xF4), epd_test::byte_case_name);

TEST_F(Refresh, PartialChangesOnlyPixelsWhoseBitsDifferAndKeeps26) {
    link_.refresh(0xF7);  // glass: black, red, white, red
    link_.refresh(0xFF);
    EXPECT_EQ(source(0), Ink::Black);  // (0,0): equal, kept
    EXPECT_EQ(source(1), Ink::Black);  // (0,1): differ, takes the 0x24 bit
    EXPECT_EQ(source(2), Ink::White);  // (1,0): differ, white
    EXPECT_EQ(source(3), Ink::Red);    // (1,1): equal, kept
    EXPECT_EQ(pixels_not(Ink::White), 3);
    EXPECT_EQ(vboard::ram26()[0], 0x50) << "the 0x26 RAM keeps what was written to it";
    EXPECT_EQ(vboard::ram26()[1], 0x00);

    // The old picture still says black at sources 8..11 (bits 0), the glass
    // white: new black there equals the old picture and is not drawn.
    link_.address(0x03, 0, 15, 0, 249, 1, 0);
    link_.cmd(0x24, {0x0F});  // sources 8..11 black
    link_.refresh(0xFF);
    for (int x = 8; x < 12; ++x) EXPECT_EQ(source(x), Ink::White) << x;
    EXPECT_EQ(pixels_not(Ink::White), 3);

    // Once the 0x26 RAM holds what the glass shows, the same byte draws
    // exactly its own pixels.
    link_.address(0x03, 0, 15, 0, 249, 1, 0);
    link_.cmd(0x26, {0xFF});
    link_.refresh(0xFF);
    for (int x = 8; x < 12; ++x) EXPECT_EQ(source(x), Ink::Black) << x;
    EXPECT_EQ(source(3), Ink::Red);
    EXPECT_EQ(pixels_not(Ink::White), 7);
    EXPECT_EQ(vboard::refresh_count(), 4);
}

class GlasslessRefresh : public Refresh, public testing::WithParamInterface<std::uint8_t> {};

TEST_P(GlasslessRefresh, ChangesNeitherGlassNorRams) {
    link_.refresh(0xF7);
    const vboard::Glass before = vboard::glass();
    const vboard::Ram ram26 = vboard::ram26();
    link_.refresh(GetParam());
    EXPECT_EQ(vboard::glass(), before);
    EXPECT_EQ(vboard::ram26(), ram26);
    EXPECT_EQ(vboard::refresh_count(), 1);
}

INSTANTIATE_TEST_SUITE_P(Controls, GlasslessRefresh, testing::Values(0xB1, 0x91, 0x00), epd_test::byte_case_name);

TEST(RefreshEvent, NamesTheControlByteAndTheNextPngInOrder) {
    auto link = fresh_board();
    link.refresh(0xF7);
    link.refresh(0xB1);
    link.refresh(0xFF);
    std::vector<vboard::Event> refreshes;
    for (const auto& e : vboard::events())
        if (e.kind == vboard::EventKind::Refresh) refreshes.push_back(e);
    EXPECT_EQ(refreshes, (std::vector<vboard::Event>{{vboard::EventKind::Refresh, 0xF7, "refresh-001.png"},
                                                     {vboard::EventKind::Refresh, 0xFF, "refresh-002.png"}}));
}

TEST(RefreshEvent, NoControlByteYetRunsThePowerOnValueFF) {
    auto link = fresh_board();
    link.cmd(0x20);
    ASSERT_EQ(vboard::refresh_count(), 1);
    EXPECT_EQ(vboard::events().back(),
              (vboard::Event{vboard::EventKind::Note, 1, "refresh FF shows RAM never written (its contents unknown)"}));
    EXPECT_TRUE(vboard::glass_is_white());  // a partial update of two unwritten RAMs changes nothing
}

struct BusyCase {
    std::uint8_t command;
    int busy_reads;

    friend void PrintTo(const BusyCase& c, std::ostream* os) {
        *os << "command " << epd_test::hex_byte(c.command) << ", busy for " << c.busy_reads
            << (c.busy_reads == 1 ? " read" : " reads");
    }
};

class BusyAfter : public testing::TestWithParam<BusyCase> {};

TEST_P(BusyAfter, CommandRaisesBusyForTheConfiguredReads) {
    vboard::Options options;
    options.busy_reads = GetParam().busy_reads;
    auto link = fresh_board(options);
    EXPECT_EQ(link.wait_busy(), 1);  // idle: ready at once
    link.cmd(0x22, {0xB1});
    link.cmd(GetParam().command);
    EXPECT_EQ(link.wait_busy(), GetParam().busy_reads + 1);
    EXPECT_EQ(link.wait_busy(), 1);
    // Every read that gives 0 is one "busy" event; the reads that give 1 are not logged.
    int busy_events = 0;
    for (const auto& e : vboard::events()) busy_events += e.kind == vboard::EventKind::Busy;
    EXPECT_EQ(busy_events, 3);
}

INSTANTIATE_TEST_SUITE_P(Commands, BusyAfter,
                         testing::Values(BusyCase{0x12, 3}, BusyCase{0x20, 3}, BusyCase{0x12, 7}, BusyCase{0x20, 1}),
                         [](const testing::TestParamInfo<BusyCase>& info) {
                             return "Command" + epd_test::hex_byte(info.param.command) + "BusyFor" +
                                    std::to_string(info.param.busy_reads);
                         });

TEST(PanelTime, BusyPeriodsAddTheirModelledDurationsAndPausesTheirWallTime) {
    const auto begin = std::chrono::steady_clock::now();
    auto link = fresh_board();
    link.cmd(0x12);
    link.wait_busy();
    const std::int64_t after_reset = vboard::panel_time_ns();
    EXPECT_GE(after_reset, 10'000'000);
    lguSleep(0.05);
    link.refresh(0xF7);
    const std::int64_t modelled = 10'000'000 + 50'000'000 + 15'000'000'000;
    const std::int64_t wall =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - begin).count();
    EXPECT_GE(vboard::panel_time_ns(), modelled);
    EXPECT_LE(vboard::panel_time_ns(), modelled + wall);
}

// EPD_VIRTUAL_TIMING=panel: busy falls when the period's time has passed on
// the wall clock, however often it is read.
TEST(PanelTime, PanelTimingHoldsBusyForTheModelledDurationInWallTime) {
    vboard::Options options;
    options.panel_timing = true;
    options.durations.reset_ns = 200'000'000;
    auto link = fresh_board(options);
    const auto begin = std::chrono::steady_clock::now();
    link.cmd(0x12);
    int reads = 1;
    while (link.read_busy() == 1 && std::chrono::steady_clock::now() - begin < std::chrono::seconds(5)) ++reads;
    const auto took = std::chrono::steady_clock::now() - begin;
    EXPECT_GE(took, std::chrono::milliseconds(200));
    EXPECT_LT(took, std::chrono::seconds(2));
    EXPECT_GT(reads, 3);
}

TEST(Sleep, IgnoresEverythingUntilAResetPulseWhichWakesIt) {
    auto link = fresh_board();
    link.address(0x03, 0, 15, 0, 249, 0, 0);
    link.cmd(0x10, {0x01});
    EXPECT_TRUE(vboard::asleep());
    link.cmd(0x24, {0x12});
    link.refresh(0xF7);
    EXPECT_EQ(vboard::ram24(), vboard::Ram{});
    EXPECT_EQ(vboard::refresh_count(), 0);
    EXPECT_TRUE(vboard::asleep());

    link.set_reset(0);
    EXPECT_TRUE(vboard::asleep());  // the pulse ends on the rising edge
    link.set_reset(1);
    EXPECT_FALSE(vboard::asleep());
    link.cmd(0x24, {0x12});
    EXPECT_EQ(vboard::ram24()[0], 0x12);  // counters survived the sleep and the pulse
}

TEST(Sleep, ModeZeroKeepsThePanelAwake) {
    auto link = fresh_board();
    link.cmd(0x10, {0x00});
    EXPECT_FALSE(vboard::asleep());
    link.cmd(0x10, {0x03});
    EXPECT_TRUE(vboard::asleep());
}

}  // namespace
