// The panel model on its own, with no board, no files and no clock: what it
// reports to its observer, in order, for a few streams of bytes. This test
// links the model library alone, so the model cannot reach anything else.
// Here: the reports, the glass a refresh leaves, what each RAM shows and the
// old picture of a partial refresh.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "model_bench.h"

namespace {

using vboard::Glass;
using vboard::Ink;
using vboard::detail::PanelModel;
using vboard_test::Bench;
using vboard_test::kPanel;

// One stream of bytes and the complete list of reports it must give, notes and violations
// included.
struct ReportCase {
    const char* name;
    PanelModel::Config config;
    std::function<void(Bench&)> stream;
    std::vector<std::string> expected;

    // Found by GoogleTest through argument-dependent lookup; without it a failing case would be
    // printed as the raw bytes of the struct.
    friend void PrintTo(const ReportCase& c, std::ostream* os) {
        *os << c.name << (c.config.present ? " (panel present)" : " (no panel)") << ", expecting "
            << testing::PrintToString(c.expected);
    }
};

class Reports : public testing::TestWithParam<ReportCase> {};

TEST_P(Reports, ComeInTheOrderOfTheWires) {
    Bench bench(GetParam().config);
    // The stream gets a panel just powered on, so it starts with unwritten RAM, no command open
    // and nothing busy.
    GetParam().stream(bench);
    // Needed before comparing: a command still short of its data and the notes of an unfinished
    // cycle are reported at this point, not when the last byte arrives.
    bench.panel.finish();
    EXPECT_EQ(bench.recorder.reports, GetParam().expected);
}

const PanelModel::Config kNoPanel{.present = false};

// Each expected list is compared whole, so what is absent counts too: the B1 case proves that no
// refresh and no note about unwritten RAM appears, and the lost byte must not also show up as "cmd
// 12".
INSTANTIATE_TEST_SUITE_P(
    Streams, Reports,
    testing::Values(ReportCase{"RefreshAfterItsBytesThenItsCyclesNotes",
                               kPanel,
                               [](Bench& b) {
                                   // F7 is a listed control value, so the one note concerns the
                                   // RAM, which nothing has written since power-on. It comes after
                                   // the refresh line because a cycle's notes are gathered and
                                   // given out once the cycle closes.
                                   b.cmd(0x22, {0xF7});
                                   b.cmd(0x20);
                               },
                               {"cmd 22", "data F7", "cmd 20", "refresh F7",
                                "note refresh F7 shows RAM never written (its contents unknown) x1"}},
                    ReportCase{"NoRefreshWhenTheControlByteDrivesNoGlass",
                               kPanel,
                               [](Bench& b) {
                                   // B1 lacks the display bit 0x04, so the activation shows no RAM
                                   // and the unwritten contents do not matter.
                                   b.cmd(0x22, {0xB1});
                                   b.cmd(0x20);
                               },
                               {"cmd 22", "data B1", "cmd 20"}},
                    ReportCase{"LostByteIsAViolationOnly",
                               kPanel,
                               [](Bench& b) { b.cmd(0x12, {}, false); },
                               {"violation byte 12 lost: chip select high"}},
                    ReportCase{
                        "ByteFirstThenItsViolation",
                        kPanel,
                        [](Bench& b) {
                            // The 0x12 starts a busy period and nothing here reads busy, so it is
                            // still running when the next two bytes arrive. Each of them is
                            // reported first and then draws its own violation.
                            b.cmd(0x12);
                            b.cmd(0x3C, {0x05});
                        },
                        {"cmd 12", "cmd 3C", "violation cmd 3C while busy", "data 05", "violation data 05 while busy"}},
                    ReportCase{"CountLeftOpenIsFoundAtTheEnd",
                               kPanel,
                               [](Bench& b) { b.cmd(0x44, {0x00}); },
                               {"cmd 44", "data 00", "violation cmd 44 had 1 data bytes, expects 2"}},
                    ReportCase{"NoPanelReportsSelectedBytesAndChecksNothing",
                               kNoPanel,
                               [](Bench& b) {
                                   // A data byte with no command before it, an unknown command and
                                   // an unselected byte: with a panel present these would be
                                   // checked, here the first two are merely reported and the last
                                   // leaves no trace.
                                   b.panel.clock_byte(0x05, true, true);
                                   b.cmd(0x99);
                                   b.cmd(0x12, {}, false);
                               },
                               {"data 05", "cmd 99"}}),
    [](const testing::TestParamInfo<ReportCase>& info) { return info.param.name; });

TEST(Model, RefreshReportCarriesTheGlassItKeeps) {
    Bench bench(kPanel);
    bench.cmd(0x11, {0x03});
    // Narrows the window to the 16 columns that a RAM row holds, so the column counter would wrap
    // at the RAM's edge and not at the power-on value of 21.
    bench.cmd(0x44, {0, 15});
    bench.cmd(0x45, {0, 0, 249, 0});
    bench.cmd(0x4E, {0});
    bench.cmd(0x4F, {0, 0});
    bench.cmd(0x24, {0xFF});  // the first byte white, the rest of a fresh RAM black
    bench.cmd(0x22, {0xF7});
    bench.cmd(0x20);
    ASSERT_EQ(bench.recorder.glasses.size(), 1u);
    // The glass handed to the observer, the current one and the kept history must agree, since
    // callers may use any of the three.
    EXPECT_EQ(bench.recorder.glasses[0], bench.panel.glass());
    EXPECT_EQ(bench.panel.refresh_glasses(), bench.recorder.glasses);
    // Gate row 0, sources 0..7: the bottom eight pixels of the first column.
    for (int y = 0; y < vboard::kGlassHeight; ++y)
        EXPECT_EQ(bench.panel.glass()[y * vboard::kGlassWidth], y >= vboard::kGlassHeight - 8 ? Ink::White : Ink::Black)
            << y;
    // One step along x is one gate row on, and row 1 was not written: the white byte must not
    // spill into it.
    EXPECT_EQ(bench.panel.glass()[1], Ink::Black);
}

TEST(Model, BusyLastsTheConfiguredReadsOrForeverWhenStuck) {
    // Two reads answer busy and the third ends the period. The calls to busy() in between must not
    // use up a read, or the third read_busy() would come out of step.
    Bench bench(PanelModel::Config{.busy_reads = 2});
    EXPECT_FALSE(bench.panel.busy());
    bench.cmd(0x12);
    EXPECT_TRUE(bench.panel.busy());
    EXPECT_TRUE(bench.panel.read_busy());
    EXPECT_TRUE(bench.panel.read_busy());
    EXPECT_FALSE(bench.panel.read_busy());
    EXPECT_FALSE(bench.panel.busy());

    // Stuck from power-on, with no command sent: the answer does not depend on a busy period
    // having been started.
    Bench stuck(PanelModel::Config{.stuck_busy = true});
    for (int i = 0; i < 10; ++i) EXPECT_TRUE(stuck.panel.read_busy());
}

TEST(Model, PowerOnForgetsTheEarlierRun) {
    Bench bench(kPanel);
    bench.cmd(0x24, {0x12});
    bench.cmd(0x22, {0xF7});
    bench.cmd(0x20);
    // Sent without waiting for the refresh to end. That is a violation, which this test does not
    // look at, but the command still takes effect, as the next line requires.
    bench.cmd(0x10, {0x01});
    ASSERT_TRUE(bench.panel.asleep());
    bench.panel.power_on(kPanel);
    EXPECT_FALSE(bench.panel.asleep());
    EXPECT_FALSE(bench.panel.busy());
    // RAM comes back as zeros, which would show black, while the glass comes back white: the two
    // are independent until a refresh.
    EXPECT_EQ(bench.panel.ram24(), vboard::Ram{});
    EXPECT_EQ(bench.panel.refresh_count(), 0);
    for (Ink ink : bench.panel.glass()) ASSERT_EQ(ink, Ink::White);
}

// --- What each RAM shows: the options of 0x21 --------------------------------

struct RamOptionCase {
    const char* name;
    std::uint8_t bw, red;  // every byte of the 0x24 and the 0x26 RAM
    std::uint8_t option;   // the first byte of 0x21
    Ink ink;               // everywhere on the glass after 0xF7
    friend void PrintTo(const RamOptionCase& c, std::ostream* os) { *os << c.name; }
};

class RamOptions : public testing::TestWithParam<RamOptionCase> {};

TEST_P(RamOptions, ChangeWhatEachRamShowsAtARefresh) {
    Bench bench(kPanel);
    bench.fill(GetParam().bw, GetParam().red);
    // The second byte is sent as 0x00 so that the source output mode stays at its power-on value
    // and adds no note.
    bench.cmd(0x21, {GetParam().option, 0x00});
    bench.refresh(0xF7);
    // Counts the whole glass, so an option that reached only part of the picture would fail.
    EXPECT_EQ(std::count(bench.panel.glass().begin(), bench.panel.glass().end(), GetParam().ink),
              static_cast<long>(bench.panel.glass().size()));
    EXPECT_EQ(bench.panel.ram24()[0], GetParam().bw);  // the RAM itself stays as written
}

// The low half of the option byte acts on the 0x24 RAM and the high half on the 0x26 RAM: 8
// inverts, 4 reads as zero. With 0x08 a stored 0xFF is shown as 0x00, black. Red wins over black
// and white, so RedBypassReadsZero stores 0x00 in the 0x24 RAM and expects black once the red is
// ignored.
INSTANTIATE_TEST_SUITE_P(Options, RamOptions,
                         testing::Values(RamOptionCase{"Normal", 0xFF, 0x00, 0x00, Ink::White},
                                         RamOptionCase{"BlackWhiteInverse", 0xFF, 0x00, 0x08, Ink::Black},
                                         RamOptionCase{"BlackWhiteBypassReadsZero", 0xFF, 0x00, 0x04, Ink::Black},
                                         RamOptionCase{"RedNormal", 0xFF, 0xFF, 0x00, Ink::Red},
                                         RamOptionCase{"RedInverse", 0xFF, 0x00, 0x80, Ink::Red},
                                         RamOptionCase{"RedBypassReadsZero", 0x00, 0xFF, 0x40, Ink::Black}),
                         [](const testing::TestParamInfo<RamOptionCase>& info) { return info.param.name; });

TEST(SourceOutputMode, IsKeptNotedAtEachChangeAndLeavesTheGlassMapping) {
    Bench bench(kPanel);
    bench.fill(0xF0, 0x00);
    bench.refresh(0xF7);
    const Glass wide = bench.panel.glass();
    EXPECT_TRUE(bench.take("note").empty());  // power-on: S0-S175

    bench.cmd(0x21, {0x00, 0x80});
    EXPECT_TRUE(bench.panel.narrow_sources());
    bench.refresh(0xF7);
    EXPECT_EQ(
        bench.take("note"),
        std::vector<std::string>{"source output mode S8-S167 since the last refresh; the glass keeps its mapping (assumed) x1"});
    EXPECT_EQ(bench.panel.glass(), wide);
    bench.refresh(0xF7);
    EXPECT_TRUE(bench.take("note").empty());

    bench.cmd(0x12);  // back to the power-on value
    bench.wait();
    EXPECT_FALSE(bench.panel.narrow_sources());
    bench.refresh(0xF7);
    EXPECT_EQ(
        bench.take("note"),
        std::vector<std::string>{"source output mode S0-S175 since the last refresh; the glass keeps its mapping (assumed) x1"});
}

// --- The old picture of a partial refresh -----------------------------------


// A base map of white in both RAMs, a digit (gate row 0 black) partially
// refreshed in, then erased again: the 0x26 RAM decides what the second
// refresh changes.
struct Erased {
    Ink ink;                   // gate row 0 after the erasing refresh
    vboard::Ram ram26;         // the 0x26 RAM after the digit's refresh
    std::vector<std::string> notes;  // of the erasing refresh
};

Erased gate_row_zero_after_erasing(const PanelModel::Config& config, bool ping_pong) {
    Erased erased;
    Bench bench(config);
    bench.fill(0xFF, 0x00);
    bench.refresh(0xF7);
    bench.cmd(0x4E, {0});
    bench.cmd(0x4F, {0, 0});
    bench.ram(0x26, 0xFF, 250 * 22);
    if (ping_pong) bench.cmd(0x37, {0x00, 0x00, 0x00, 0x00, 0x00, 0x40, 0x00, 0x00, 0x00, 0x00});
    bench.cmd(0x4E, {0});
    bench.cmd(0x4F, {0, 0});
    bench.ram(0x24, 0x00, 16);
    bench.refresh(0xFF);
    EXPECT_EQ(bench.panel.glass()[0], Ink::Black);
    erased.ram26 = bench.panel.ram26();
    bench.take("note");
    bench.cmd(0x4E, {0});
    bench.cmd(0x4F, {0, 0});
    bench.ram(0x24, 0xFF, 16);
    bench.refresh(0xFF);
    for (int y = 1; y < vboard::kGlassHeight; ++y)
        EXPECT_EQ(bench.panel.glass()[y * vboard::kGlassWidth], bench.panel.glass()[0]) << y;
    erased.notes = bench.take("note");
    erased.ink = bench.panel.glass()[0];
    return erased;
}

struct PartialCopyCase {
    const char* name;
    unsigned switches;
    bool ping_pong;            // 0x37 sent with byte F's RAM ping-pong bit
    Ink erased;                // gate row 0 after the erasing refresh
    std::uint8_t ram26_first;  // the 0x26 RAM's first byte after the digit's refresh
    bool ghost_note;
    friend void PrintTo(const PartialCopyCase& c, std::ostream* os) { *os << c.name; }
};

class PartialCopy : public testing::TestWithParam<PartialCopyCase> {};

// By default the 0x26 RAM keeps what was written to it, so the erasing
// refresh compares with the white base and leaves the digit's ghost, and says
// so; the ping-pong bit of 0x37 or the switch make it compare with the digit.
TEST_P(PartialCopy, TheOldPictureIsWhatWasWrittenUnlessPingPongOrSwitched) {
    const PartialCopyCase& c = GetParam();
    const Erased erased = gate_row_zero_after_erasing(PanelModel::Config{.switches = c.switches}, c.ping_pong);
    EXPECT_EQ(erased.ink, c.erased);
    EXPECT_EQ(erased.ram26[0], c.ram26_first);
    const std::string ghosts =
        "partial refresh compares with an old picture that differs from the glass in 122 pixels: earlier content "
        "stays (ghosts) x1";
    EXPECT_EQ(std::count(erased.notes.begin(), erased.notes.end(), ghosts), c.ghost_note ? 1 : 0)
        << testing::PrintToString(erased.notes);
}

INSTANTIATE_TEST_SUITE_P(
    Switches, PartialCopy,
    testing::Values(PartialCopyCase{"KeptAsWritten", 0, false, Ink::Black, 0xFF, true},
                    PartialCopyCase{"PingPong", 0, true, Ink::White, 0x00, false},
                    PartialCopyCase{"SwitchedToCopy", vboard::kModelPartialCopy, false, Ink::White, 0x00, false},
                    // Every pixel driven from the 0x24 RAM: no ghost, whatever the 0x26 RAM holds.
                    PartialCopyCase{"DrivesAll", vboard::kModelPartialDrivesAll, false, Ink::White, 0xFF, false}),
    [](const testing::TestParamInfo<PartialCopyCase>& info) { return info.param.name; });

}  // namespace
