// Power and reset on the model alone: the power-on values, 0x12, deep sleep,
// and what a reset pulse keeps.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "model_bench.h"

namespace {

using vboard::detail::PanelModel;
using vboard_test::Bench;
using vboard_test::kPanel;

// --- Power-on values, 0x12, deep sleep ---------------------------------------

// 23 bytes from `first` on, into the 0x24 RAM from wherever the counters are.
void write_run(Bench& bench, std::uint8_t first) {
    bench.panel.clock_byte(0x24, false, true);
    for (int i = 0; i < 23; ++i) bench.panel.clock_byte(static_cast<std::uint8_t>(first + i), true, true);
}

// The power-on addressing: columns and rows upward, window 0..0x15 by 0..295,
// counters at 0. Bytes 17 to 22 go to columns 16..21, beyond the RAM; the
// 23rd starts row 1.
void expect_power_on_addressing(const Bench& bench, std::uint8_t first) {
    for (int i = 0; i < 16; ++i) EXPECT_EQ(bench.panel.ram24()[i], first + i) << i;
    EXPECT_EQ(bench.panel.ram24()[16], first + 22);
}

TEST(PowerOn, AddressesByTheDatasheetsValuesAndActivatesFF) {
    Bench bench(kPanel);
    write_run(bench, 1);
    expect_power_on_addressing(bench, 1);
    bench.cmd(0x20);  // no 0x22 yet
    EXPECT_EQ(bench.take("refresh"), std::vector<std::string>{"FF"});
    EXPECT_TRUE(bench.take("violation").empty());
}

// The program's own addressing, then 0x12: every register back at its
// power-on value (assumed), or kept with soft-reset-keeps.
void scramble_then_soft_reset(Bench& bench) {
    bench.cmd(0x11, {0x00});
    bench.cmd(0x44, {5, 2});
    bench.cmd(0x4E, {5});
    bench.cmd(0x12);
    bench.wait();
}

TEST(SoftReset, SetsThePowerOnValuesOrKeepsTheRegistersWhenSwitched) {
    Bench bench(kPanel);
    scramble_then_soft_reset(bench);
    write_run(bench, 101);
    expect_power_on_addressing(bench, 101);

    Bench keeps(PanelModel::Config{.switches = vboard::kModelSoftResetKeeps});
    scramble_then_soft_reset(keeps);
    write_run(keeps, 101);
    EXPECT_EQ(keeps.panel.ram24()[5], 101);  // columns count down from 5 to 2
    EXPECT_EQ(keeps.panel.ram24()[2], 104);
    EXPECT_EQ(keeps.panel.ram24()[0], 0);
}

TEST(NeverWrittenRam, IsNotedAtARefreshUntilWrittenAndAgainAfterDeepSleepModeTwo) {
    const std::vector<std::string> unknown = {"refresh F7 shows RAM never written (its contents unknown) x1"};
    Bench bench(kPanel);
    bench.refresh(0xF7);
    EXPECT_EQ(bench.take("note"), unknown);
    bench.fill(0x5A, 0x00);
    bench.refresh(0xF7);
    EXPECT_TRUE(bench.take("note").empty());

    bench.cmd(0x10, {0x01});  // mode 1 keeps the RAM
    bench.reset_pulse();
    EXPECT_EQ(bench.panel.ram24()[0], 0x5A);
    bench.refresh(0xF7);
    EXPECT_TRUE(bench.take("note").empty());

    bench.cmd(0x10, {0x03});  // mode 2 does not
    bench.reset_pulse();
    EXPECT_EQ(bench.panel.ram24(), vboard::Ram{});
    bench.refresh(0xF7);
    EXPECT_EQ(bench.take("note"), unknown);
}

TEST(DeepSleep, HoldsBusyHighUntilAResetPulse) {
    Bench bench(kPanel);
    bench.cmd(0x10, {0x01});
    EXPECT_TRUE(bench.panel.asleep());
    for (int i = 0; i < 100; ++i) ASSERT_TRUE(bench.panel.read_busy());
    EXPECT_TRUE(bench.panel.busy());
    bench.cmd(0x12);
    EXPECT_EQ(bench.take("violation"), std::vector<std::string>{"cmd 12 while asleep"});
    bench.reset_pulse();
    EXPECT_FALSE(bench.panel.asleep());
    EXPECT_FALSE(bench.panel.read_busy());
}

// --- A reset pulse, with its switch ---------------------------------------------

struct ResetPulseCase {
    const char* name;
    unsigned switches;
    std::uint8_t second_byte;  // at column 14 of row 249
    std::vector<std::string> notes;
    friend void PrintTo(const ResetPulseCase& c, std::ostream* os) { *os << c.name; }
};

class ResetPulse : public testing::TestWithParam<ResetPulseCase> {};

TEST_P(ResetPulse, KeepsTheRegistersAndNotesRelyingOnThemOrRestoresThePowerOnValues) {
    Bench bench(PanelModel::Config{.switches = GetParam().switches});
    bench.cmd(0x11, {0x00});  // columns and rows count down
    bench.cmd(0x44, {15, 0});
    bench.cmd(0x45, {249, 0, 0, 0});
    bench.reset_pulse();
    bench.cmd(0x4E, {15});
    bench.cmd(0x4F, {249, 0});
    bench.cmd(0x24, {0xAB, 0xCD});
    bench.panel.finish();
    EXPECT_EQ(bench.panel.ram24()[249 * 16 + 15], 0xAB);
    EXPECT_EQ(bench.panel.ram24()[249 * 16 + 14], GetParam().second_byte);
    EXPECT_EQ(bench.take("note"), GetParam().notes);
}

INSTANTIATE_TEST_SUITE_P(
    Switches, ResetPulse,
    testing::Values(
        ResetPulseCase{
            "Kept",
            0,
            0xCD,
            {"registers of cmd 11 44 45 set before a reset pulse and relied on after it (kept, assumed) x1"}},
        // Columns count up again: the second byte goes to column 16, beyond the RAM.
        ResetPulseCase{"RestoredWithResetDefaults", vboard::kModelResetDefaults, 0x00, {}}),
    [](const testing::TestParamInfo<ResetPulseCase>& info) { return info.param.name; });

}  // namespace
