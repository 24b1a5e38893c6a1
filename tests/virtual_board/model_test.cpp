// The panel model on its own, with no board, no files and no clock: what it
// reports to its observer, in order, for a few streams of bytes. This test
// links the model library alone, so the model cannot reach anything else.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "model/panel_model.h"

namespace {

using vboard::Glass;
using vboard::Ink;
using vboard::detail::PanelModel;

// Every report as a line: "cmd 12", "data F7", "violation ...", "refresh F7".
class Recorder final : public vboard::detail::PanelObserver {
  public:
    std::vector<std::string> reports;
    std::vector<Glass> glasses;

    void byte_received(bool data, std::uint8_t value) override {
        reports.push_back((data ? "data " : "cmd ") + vboard::hex_byte(value));
    }
    void violation(std::string text) override { reports.push_back("violation " + text); }
    void refreshed(std::uint8_t control, const Glass& glass) override {
        reports.push_back("refresh " + vboard::hex_byte(control));
        glasses.push_back(glass);
    }
    void note(std::string text, int count) override {
        reports.push_back("note " + text + " x" + std::to_string(count));
    }
};

// A model powered on afresh for each case, with its recorder.
struct Bench {
    Recorder recorder;
    PanelModel panel{recorder};
    explicit Bench(const PanelModel::Config& config) { panel.power_on(config); }
    void cmd(std::uint8_t command, std::initializer_list<std::uint8_t> data = {}, bool selected = true) {
        panel.clock_byte(command, false, selected);
        for (std::uint8_t byte : data) panel.clock_byte(byte, true, selected);
    }
    void ram(std::uint8_t command, std::uint8_t value, int count) {
        panel.clock_byte(command, false, true);
        for (int i = 0; i < count; ++i) panel.clock_byte(value, true, true);
    }
    // Both RAMs whole, through the power-on addressing of a fresh panel or 0x12.
    void fill(std::uint8_t bw, std::uint8_t red) {
        cmd(0x4E, {0});
        cmd(0x4F, {0, 0});
        ram(0x24, bw, 250 * 22);
        cmd(0x4E, {0});
        cmd(0x4F, {0, 0});
        ram(0x26, red, 250 * 22);
    }
    void wait() {
        for (int i = 0; i < 100 && panel.read_busy(); ++i) {}
    }
    // An activation with `control`, and its busy period waited out.
    void refresh(std::uint8_t control) {
        cmd(0x22, {control});
        cmd(0x20);
        wait();
    }
    void reset_pulse() {
        panel.set_reset(false);
        panel.set_reset(true);
    }
    // The reports of one kind ("note", "violation", "refresh"), in order,
    // taken out of the recorder: the next call sees only later ones.
    std::vector<std::string> take(const std::string& kind) {
        std::vector<std::string> picked;
        const std::string prefix = kind + " ";
        for (const std::string& report : recorder.reports)
            if (report.starts_with(prefix)) picked.push_back(report.substr(prefix.size()));
        std::erase_if(recorder.reports, [&](const std::string& report) { return report.starts_with(prefix); });
        return picked;
    }
};

struct ReportCase {
    const char* name;
    PanelModel::Config config;
    std::function<void(Bench&)> stream;
    std::vector<std::string> expected;

    friend void PrintTo(const ReportCase& c, std::ostream* os) {
        *os << c.name << (c.config.present ? " (panel present)" : " (no panel)") << ", expecting "
            << testing::PrintToString(c.expected);
    }
};

class Reports : public testing::TestWithParam<ReportCase> {};

TEST_P(Reports, ComeInTheOrderOfTheWires) {
    Bench bench(GetParam().config);
    GetParam().stream(bench);
    bench.panel.finish();
    EXPECT_EQ(bench.recorder.reports, GetParam().expected);
}

const PanelModel::Config kPanel{};
const PanelModel::Config kNoPanel{.present = false};

INSTANTIATE_TEST_SUITE_P(
    Streams, Reports,
    testing::Values(ReportCase{"RefreshAfterItsBytesThenItsCyclesNotes",
                               kPanel,
                               [](Bench& b) {
                                   b.cmd(0x22, {0xF7});
                                   b.cmd(0x20);
                               },
                               {"cmd 22", "data F7", "cmd 20", "refresh F7",
                                "note refresh F7 shows RAM never written (its contents unknown) x1"}},
                    ReportCase{"NoRefreshWhenTheControlByteDrivesNoGlass",
                               kPanel,
                               [](Bench& b) {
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
                                   b.panel.clock_byte(0x05, true, true);
                                   b.cmd(0x99);
                                   b.cmd(0x12, {}, false);
                               },
                               {"data 05", "cmd 99"}}),
    [](const testing::TestParamInfo<ReportCase>& info) { return info.param.name; });

TEST(Model, RefreshReportCarriesTheGlassItKeeps) {
    Bench bench(kPanel);
    bench.cmd(0x11, {0x03});
    bench.cmd(0x44, {0, 15});
    bench.cmd(0x45, {0, 0, 249, 0});
    bench.cmd(0x4E, {0});
    bench.cmd(0x4F, {0, 0});
    bench.cmd(0x24, {0xFF});  // the first byte white, the rest of a fresh RAM black
    bench.cmd(0x22, {0xF7});
    bench.cmd(0x20);
    ASSERT_EQ(bench.recorder.glasses.size(), 1u);
    EXPECT_EQ(bench.recorder.glasses[0], bench.panel.glass());
    EXPECT_EQ(bench.panel.refresh_glasses(), bench.recorder.glasses);
    // Gate row 0, sources 0..7: the bottom eight pixels of the first column.
    for (int y = 0; y < vboard::kGlassHeight; ++y)
        EXPECT_EQ(bench.panel.glass()[y * vboard::kGlassWidth], y >= vboard::kGlassHeight - 8 ? Ink::White : Ink::Black)
            << y;
    EXPECT_EQ(bench.panel.glass()[1], Ink::Black);
}

TEST(Model, BusyLastsTheConfiguredReadsOrForeverWhenStuck) {
    Bench bench(PanelModel::Config{.busy_reads = 2});
    EXPECT_FALSE(bench.panel.busy());
    bench.cmd(0x12);
    EXPECT_TRUE(bench.panel.busy());
    EXPECT_TRUE(bench.panel.read_busy());
    EXPECT_TRUE(bench.panel.read_busy());
    EXPECT_FALSE(bench.panel.read_busy());
    EXPECT_FALSE(bench.panel.busy());

    Bench stuck(PanelModel::Config{.stuck_busy = true});
    for (int i = 0; i < 10; ++i) EXPECT_TRUE(stuck.panel.read_busy());
}

TEST(Model, PowerOnForgetsTheEarlierRun) {
    Bench bench(kPanel);
    bench.cmd(0x24, {0x12});
    bench.cmd(0x22, {0xF7});
    bench.cmd(0x20);
    bench.cmd(0x10, {0x01});
    ASSERT_TRUE(bench.panel.asleep());
    bench.panel.power_on(kPanel);
    EXPECT_FALSE(bench.panel.asleep());
    EXPECT_FALSE(bench.panel.busy());
    EXPECT_EQ(bench.panel.ram24(), vboard::Ram{});
    EXPECT_EQ(bench.panel.refresh_count(), 0);
    for (Ink ink : bench.panel.glass()) ASSERT_EQ(ink, Ink::White);
}

// --- The control byte of 0x22, bit by bit -----------------------------------

struct ControlCase {
    const char* name;
    std::vector<std::uint8_t> controls;  // activated in turn over RAMs written black
    std::vector<std::string> violations;
    int refreshes;
    friend void PrintTo(const ControlCase& c, std::ostream* os) { *os << c.name; }
};

class ControlBits : public testing::TestWithParam<ControlCase> {};

TEST_P(ControlBits, SwitchClockAndAnalogAndOnlyADriveWithBothChangesTheGlass) {
    Bench bench(kPanel);
    bench.fill(0x00, 0x00);
    for (std::uint8_t control : GetParam().controls) bench.refresh(control);
    EXPECT_EQ(bench.take("violation"), GetParam().violations);
    EXPECT_EQ(bench.panel.refresh_count(), GetParam().refreshes);
    const bool changed = std::count(bench.panel.glass().begin(), bench.panel.glass().end(), Ink::Black) > 0;
    EXPECT_EQ(changed, GetParam().refreshes > 0);
}

INSTANTIATE_TEST_SUITE_P(
    Activations, ControlBits,
    testing::Values(
        ControlCase{"DisplayWithTheClockOff", {0x04}, {"refresh 04 with the clock off: the glass does not change"}, 0},
        ControlCase{"DisplayWithTheAnalogOff",
                    {0x80, 0x04},
                    {"refresh 04 with the analog supply off: the glass does not change"},
                    0},
        ControlCase{"ClockAndAnalogStayOnFromAnEarlierActivation", {0xC0, 0x14}, {}, 1},
        ControlCase{"F7EndsWithBothOff", {0xF7, 0x04}, {"refresh 04 with the clock off: the glass does not change"}, 1},
        ControlCase{"F4LeavesBothOn", {0xF4, 0x04}, {}, 2},
        ControlCase{"B1AndNinetyOneDriveNoGlass", {0xB1, 0x91}, {}, 0}),
    [](const testing::TestParamInfo<ControlCase>& info) { return info.param.name; });

std::string no_waveform(const char* control, int mode) {
    return std::string("refresh ") + control + " in display mode " + std::to_string(mode) +
           " with no waveform loaded for it since the last reset pulse or deep sleep x1";
}

struct WaveformCase {
    const char* name;
    std::function<void(Bench&)> stream;  // over RAMs already written
    std::vector<std::string> notes;
    friend void PrintTo(const WaveformCase& c, std::ostream* os) { *os << c.name; }
};

class Waveform : public testing::TestWithParam<WaveformCase> {};

TEST_P(Waveform, LoadedForTheDisplaysModeAndTheAskedTemperatureOrNoted) {
    Bench bench(kPanel);
    bench.fill(0xFF, 0x00);
    GetParam().stream(bench);
    bench.panel.finish();
    EXPECT_EQ(bench.take("note"), GetParam().notes);
    EXPECT_TRUE(bench.take("violation").empty());
}

const std::string kFastAfterSensor =
    "refresh C7 uses the waveform loaded for 25 C (the sensor's reading, assumed), not the 100 C last written with cmd 1A x1";

INSTANTIATE_TEST_SUITE_P(
    Streams, Waveform,
    testing::Values(WaveformCase{"C7WithNothingLoaded", [](Bench& b) { b.refresh(0xC7); }, {no_waveform("C7", 1)}},
                    WaveformCase{"C7AfterB1",
                                 [](Bench& b) {
                                     b.refresh(0xB1);
                                     b.refresh(0xC7);
                                 },
                                 {}},
                    WaveformCase{"C7AfterNinetyOneForTheAskedTemperature",
                                 [](Bench& b) {
                                     b.refresh(0xB1);
                                     b.cmd(0x1A, {0x64, 0x00});  // 100 C
                                     b.refresh(0x91);
                                     b.refresh(0xC7);
                                 },
                                 {}},
                    WaveformCase{"C7AfterF7ReloadedFromTheSensor",
                                 [](Bench& b) {
                                     b.cmd(0x1A, {0x64, 0x00});
                                     b.refresh(0x91);
                                     b.refresh(0xF7);  // the sensor's 25 C
                                     b.refresh(0xC7);
                                 },
                                 {kFastAfterSensor}},
                    WaveformCase{
                        "PowerOnTemperatureRegister",
                        [](Bench& b) {
                            b.refresh(0x91);            // for 0x7FF
                            b.cmd(0x1A, {0x19, 0x00});  // 25 C
                            b.refresh(0xC7);
                        },
                        {"refresh C7 uses the waveform loaded for 127.9 C, not the 25 C last written with cmd 1A x1"}},
                    WaveformCase{"ModeTwoDisplayWithTheModeOneWaveform",
                                 [](Bench& b) {
                                     b.refresh(0xB1);
                                     b.refresh(0xCF);
                                 },
                                 // CF is in the table; the 0x26 RAM never written reads black
                                 // against the white glass.
                                 {no_waveform("CF", 2),
                                  "partial refresh compares with an old picture that differs from the glass in 30500 "
                                  "pixels: earlier content stays (ghosts) x1"}},
                    WaveformCase{"LostAtAResetPulse",
                                 [](Bench& b) {
                                     b.refresh(0xB1);
                                     b.reset_pulse();
                                     b.refresh(0xC7);
                                 },
                                 {no_waveform("C7", 1)}},
                    WaveformCase{"LostInDeepSleep",
                                 [](Bench& b) {
                                     b.refresh(0xB1);
                                     b.cmd(0x10, {0x01});
                                     b.reset_pulse();
                                     b.refresh(0xC7);
                                 },
                                 {no_waveform("C7", 1)}}),
    [](const testing::TestParamInfo<WaveformCase>& info) { return info.param.name; });

TEST(ControlTable, ValuesOutsideItAreNotedOncePerCycleWithTheirCount) {
    for (std::uint8_t listed : {0x80, 0x01, 0xC0, 0x03, 0x91, 0x99, 0xB1, 0xB9, 0xC7, 0xCF, 0xF7, 0xFF}) {
        Bench bench(kPanel);
        bench.cmd(0x22, {listed});
        bench.panel.finish();
        EXPECT_TRUE(bench.take("note").empty()) << vboard::hex_byte(listed);
    }
    Bench bench(kPanel);
    bench.fill(0xFF, 0x00);
    bench.cmd(0x22, {0xF4});
    bench.cmd(0x22, {0xF4});
    bench.cmd(0x20);
    EXPECT_EQ(bench.take("note"), std::vector<std::string>{"cmd 22 value F4 is not in the datasheet's table x2"});
    bench.wait();
    bench.cmd(0x22, {0xF4});
    bench.panel.finish();  // the last cycle's notes come at the end
    EXPECT_EQ(bench.take("note"), std::vector<std::string>{"cmd 22 value F4 is not in the datasheet's table x1"});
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
    bench.cmd(0x21, {GetParam().option, 0x00});
    bench.refresh(0xF7);
    EXPECT_EQ(std::count(bench.panel.glass().begin(), bench.panel.glass().end(), GetParam().ink),
              static_cast<long>(bench.panel.glass().size()));
    EXPECT_EQ(bench.panel.ram24()[0], GetParam().bw);  // the RAM itself stays as written
}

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

// --- Assumptions, each with its switch ---------------------------------------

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
    bench.cmd(0x24, {1, 2, 3, 4, 5, 6, 7});
    bench.panel.finish();
    for (std::size_t i = 0; i < GetParam().columns.size(); ++i)
        EXPECT_EQ(bench.panel.ram24()[static_cast<std::size_t>(GetParam().columns[i])], i + 1) << "byte " << i + 1;
    EXPECT_EQ(bench.take("note"), std::vector<std::string>{"cmd 24 writes from a counter outside its window (column 0 "
                                                           "outside 2..5); " +
                                                           GetParam().note + " x1"});
}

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
    std::vector<std::string> notes;
    friend void PrintTo(const RowValueCase& c, std::ostream* os) { *os << c.name; }
};

class RowValues : public testing::TestWithParam<RowValueCase> {};

TEST_P(RowValues, BeyondTheRamOrWithIgnoredHighBitsAreNoted) {
    Bench bench(kPanel);
    bench.panel.clock_byte(GetParam().command, false, true);
    for (std::uint8_t byte : GetParam().data) bench.panel.clock_byte(byte, true, true);
    bench.panel.finish();
    EXPECT_EQ(bench.take("note"), GetParam().notes);
}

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

// --- Addressing, busy and the rest of the command table -------------------

// With AM = 1 the counter steps along Y first; at the window's last row it
// returns to the first and X steps.
TEST(DataEntry, AmBitStepsTheRowCounterFirst) {
    Bench bench(kPanel);
    bench.cmd(0x11, {0x07});
    bench.cmd(0x44, {0x00, 0x0F});
    bench.cmd(0x45, {0x00, 0x00, 0x01, 0x00});
    bench.cmd(0x4E, {0});
    bench.cmd(0x4F, {0, 0});
    bench.cmd(0x24, {0xAA, 0xBB, 0xCC});
    const auto& ram = bench.panel.ram24();
    EXPECT_EQ(ram[0], 0xAA);       // row 0, column 0
    EXPECT_EQ(ram[16], 0xBB);      // row 1, column 0
    EXPECT_EQ(ram[1], 0xCC);       // row 0, column 1
    EXPECT_EQ(ram[32], 0x00);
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

// Commands the model does not model are accepted with their counts and noted
// once per kind in each refresh cycle.
TEST(CommandTable, NotModelledCommandsAreNotedOncePerKindPerCycle) {
    Bench bench(kPanel);
    bench.cmd(0x0C, {0x8B, 0x9C, 0x96, 0x0F});
    bench.cmd(0x03, {0x17});
    bench.cmd(0x0C, {0x8B, 0x9C, 0x96, 0x0F});
    bench.cmd(0x7F);  // NOP: nothing to model
    bench.cmd(0x22, {0xB1});
    bench.cmd(0x20);
    EXPECT_EQ(bench.take("note"), (std::vector<std::string>{"cmd 0C (booster soft start) is not modelled x2",
                                                            "cmd 03 (gate driving voltage) is not modelled x1"}));
    bench.wait();
    bench.cmd(0x0C, {0x8B, 0x9C, 0x96, 0x0F});
    bench.panel.finish();
    EXPECT_EQ(bench.take("note"), std::vector<std::string>{"cmd 0C (booster soft start) is not modelled x1"});
    EXPECT_TRUE(bench.take("violation").empty());
}

TEST(TemperatureSensor, ValuesOtherThanTheTwoSensorsAreNoted) {
    Bench bench(kPanel);
    bench.cmd(0x18, {0x48});
    bench.cmd(0x18, {0x80});
    bench.cmd(0x18, {0x00});
    bench.panel.finish();
    EXPECT_EQ(bench.take("note"), std::vector<std::string>{"cmd 18 value 00 selects neither the external (48) nor the "
                                                           "internal (80) sensor; the sensor reads 25 C all the same "
                                                           "(assumed) x1"});
}

struct AssumptionCase {
    const char* name;
    unsigned switches;
    std::function<void(Bench&)> stream;
    std::vector<std::string> notes;
    std::vector<std::string> violations;
    Ink ink;  // gate row 0, source 0 at the end
    friend void PrintTo(const AssumptionCase& c, std::ostream* os) { *os << c.name; }
};

class Assumption : public testing::TestWithParam<AssumptionCase> {};

TEST_P(Assumption, ChangesTheGlassOnlyAsItsSwitchSays) {
    Bench bench(PanelModel::Config{.switches = GetParam().switches});
    GetParam().stream(bench);
    bench.panel.finish();
    EXPECT_EQ(bench.take("note"), GetParam().notes);
    EXPECT_EQ(bench.take("violation"), GetParam().violations);
    EXPECT_EQ(bench.panel.glass()[static_cast<std::size_t>((vboard::kGlassHeight - 1) * vboard::kGlassWidth)],
              GetParam().ink);
}

// Black glass with clock and analog left on, a 0x12, then white RAM shown
// with a display that neither switches them on nor loads a waveform.
void display_after_soft_reset(Bench& b) {
    b.fill(0x00, 0x00);
    b.refresh(0xF4);
    b.cmd(0x12);
    b.wait();
    b.fill(0xFF, 0x00);
    b.refresh(0x04);
}

void fast_refresh_with_nothing_loaded(Bench& b) {
    b.fill(0x00, 0x00);
    b.refresh(0xC7);
}

INSTANTIATE_TEST_SUITE_P(
    Switches, Assumption,
    testing::Values(
        AssumptionCase{"SoftResetKeepsClockAnalogAndWaveform", 0, display_after_soft_reset,
                       {"cmd 22 value F4 is not in the datasheet's table x1", "cmd 22 value 04 is not in the "
                                                                              "datasheet's table x1"},
                       {},
                       Ink::White},
        AssumptionCase{"SoftResetStopsAnalog", vboard::kModelSoftResetStopsAnalog, display_after_soft_reset,
                       {"cmd 22 value F4 is not in the datasheet's table x1",
                        "cmd 22 value 04 is not in the datasheet's table x1"},
                       {"refresh 04 with the clock off: the glass does not change"},
                       Ink::Black},
        AssumptionCase{"NoWaveformStillDrives", 0, fast_refresh_with_nothing_loaded, {no_waveform("C7", 1)}, {},
                       Ink::Black},
        AssumptionCase{"NoWaveformNoUpdate", vboard::kModelNoWaveformNoUpdate, fast_refresh_with_nothing_loaded,
                       {"refresh C7 in display mode 1 with no waveform loaded for it since the last reset pulse or "
                        "deep sleep: the glass does not change (assumed) x1"},
                       {},
                       Ink::White}),
    [](const testing::TestParamInfo<AssumptionCase>& info) { return info.param.name; });

}  // namespace
