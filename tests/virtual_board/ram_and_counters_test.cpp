// The RAM and its address counters on the model alone: the data entry mode,
// a counter outside its window and row values beyond the RAM.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "model_bench.h"

namespace {

using vboard::detail::PanelModel;
using vboard_test::Bench;
using vboard_test::kPanel;

// --- Addressing ----------------------------------------------------------------

// With AM = 1 the counter steps along Y first; at the window's last row it
// returns to the first and X steps.
TEST(DataEntry, AmBitStepsTheRowCounterFirst) {
    Bench bench(kPanel);
    // 0x07 sets bit 2, AM, and the two low bits that make both counters count up.
    bench.cmd(0x11, {0x07});
    bench.cmd(0x44, {0x00, 0x0F});
    // Row bounds take two bytes each, low byte first: rows 0..1, so the third byte written already
    // has to wrap.
    bench.cmd(0x45, {0x00, 0x00, 0x01, 0x00});
    bench.cmd(0x4E, {0});
    bench.cmd(0x4F, {0, 0});
    // 0xAA goes to row 0 and 0xBB to row 1, the window's last; the row counter then returns to 0
    // and the column steps, so 0xCC lands beside 0xAA. A RAM row is 16 bytes wide.
    bench.cmd(0x24, {0xAA, 0xBB, 0xCC});
    const auto& ram = bench.panel.ram24();
    EXPECT_EQ(ram[0], 0xAA);       // row 0, column 0
    EXPECT_EQ(ram[16], 0xBB);      // row 1, column 0
    EXPECT_EQ(ram[1], 0xCC);       // row 0, column 1
    // Row 2, column 0 is where 0xCC would land if the row counter ran on past the window.
    EXPECT_EQ(ram[32], 0x00);
    EXPECT_TRUE(bench.take("violation").empty());
}

// --- Assumptions, each with its switch ---------------------------------------

struct OutsideCase {
    const char* name;
    unsigned switches;
    std::vector<int> columns;  // where bytes 1..7 land, row 0 then row 1 (16 + column)
    std::string note;
    friend void PrintTo(const OutsideCase& c, std::ostream* os) { *os << c.name; }
};

class CounterOutsideWindow : public testing::TestWithParam<OutsideCase> {};

TEST_P(CounterOutsideWindow, StepsAsAssumedAndIsNoted) {
    Bench bench(PanelModel::Config{.switches = GetParam().switches});
    bench.cmd(0x44, {2, 5});
    bench.cmd(0x4E, {0});
    // Each byte's value is its position in the stream, so a RAM cell tells which byte landed
    // there.
    bench.cmd(0x24, {1, 2, 3, 4, 5, 6, 7});
    bench.panel.finish();
    for (std::size_t i = 0; i < GetParam().columns.size(); ++i)
        EXPECT_EQ(bench.panel.ram24()[static_cast<std::size_t>(GetParam().columns[i])], i + 1) << "byte " << i + 1;
    // One note with count 1 covers the whole write, even in the case where two bytes land outside,
    // at columns 0 and 1.
    EXPECT_EQ(bench.take("note"), std::vector<std::string>{"cmd 24 writes from a counter outside its window (column 0 "
                                                           "outside 2..5); " +
                                                           GetParam().note + " x1"});
}

// The counter starts at 0, left of the window 2..5. By default it walks 0 to 5 and wraps to column
// 2 of row 1, index 18. With the switch only byte 1 lands outside, so byte 6 already wraps and
// byte 7 reaches index 19.
INSTANTIATE_TEST_SUITE_P(Switches, CounterOutsideWindow,
                         testing::Values(OutsideCase{"StepsToTheWindowsEnd",
                                                     0,
                                                     {0, 1, 2, 3, 4, 5, 16 + 2},
                                                     "it steps until it meets the window's end (assumed)"},
                                         OutsideCase{"MovesToTheWindowsStartWhenSwitched",
                                                     vboard::kModelCounterToWindowStart,
                                                     {0, 2, 3, 4, 5, 16 + 2, 16 + 3},
                                                     "it moves to the window's start at its first step (assumed)"}),
                         [](const testing::TestParamInfo<OutsideCase>& info) { return info.param.name; });

struct RowValueCase {
    const char* name;
    std::uint8_t command;
    std::vector<std::uint8_t> data;
    // Empty where the value must be taken without a note.
    std::vector<std::string> notes;
    friend void PrintTo(const RowValueCase& c, std::ostream* os) { *os << c.name; }
};

class RowValues : public testing::TestWithParam<RowValueCase> {};

TEST_P(RowValues, BeyondTheRamOrWithIgnoredHighBitsAreNoted) {
    Bench bench(kPanel);
    bench.panel.clock_byte(GetParam().command, false, true);
    for (std::uint8_t byte : GetParam().data) bench.panel.clock_byte(byte, true, true);
    bench.panel.finish();
    // The whole list is compared, so an extra note fails the case too.
    EXPECT_EQ(bench.take("note"), GetParam().notes);
}

// Only bit 0 of the high byte counts, as bit 8 of the row: 0x27, 0x01 is 295, the last row, and
// 0x28, 0x01 is 296. In 0xF8 bit 0 is clear, so the row stays 0; 0x30, 0x03 gives 304, and its two
// complaints share one note.
INSTANTIATE_TEST_SUITE_P(
    Commands, RowValues,
    testing::Values(RowValueCase{"WindowToTheLastRow", 0x45, {0x00, 0x00, 0x27, 0x01}, {}},
                    RowValueCase{"WindowPastTheLastRow",
                                 0x45,
                                 {0x00, 0x00, 0x28, 0x01},
                                 {"cmd 45 row window 0..296 goes beyond RAM row 295 x1"}},
                    RowValueCase{"WindowWithIgnoredHighBits",
                                 0x45,
                                 {0x00, 0xF8, 0x00, 0x00},
                                 {"cmd 45 row window 0..0 has high-byte bits that must be 0 (bit 0 taken alone, assumed) x1"}},
                    RowValueCase{"CounterAtTheLastRow", 0x4F, {0x27, 0x01}, {}},
                    RowValueCase{"CounterPastTheRamWithIgnoredBits",
                                 0x4F,
                                 {0x30, 0x03},
                                 {"cmd 4F row counter 304 goes beyond RAM row 295 and has high-byte bits that must "
                                  "be 0 (bit 0 taken alone, assumed) x1"}}),
    [](const testing::TestParamInfo<RowValueCase>& info) { return info.param.name; });

}  // namespace
