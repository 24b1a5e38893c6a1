// The display update on the model alone: the bits of 0x22 run by 0x20, the
// waveform each display mode needs, the control table, the temperature
// sensor, the commands not modelled and the assumptions about 0x12 and a
// missing waveform.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "model_bench.h"

namespace {

using vboard::Ink;
using vboard::detail::PanelModel;
using vboard_test::Bench;
using vboard_test::kPanel;

// --- The control byte of 0x22, bit by bit -----------------------------------

struct ControlCase {
    // Becomes the suffix of the test's name, so gtest needs it unique within the suite and without
    // spaces or dashes.
    const char* name;
    // One panel runs the whole list, so what one activation leaves switched on or off is what the
    // next one finds.
    std::vector<std::uint8_t> controls;  // activated in turn over RAMs written black
    // The full list in order, without the recorder's "violation " prefix, which take() strips; an
    // extra report fails the case too.
    std::vector<std::string> violations;
    int refreshes;
    friend void PrintTo(const ControlCase& c, std::ostream* os) { *os << c.name; }
};

class ControlBits : public testing::TestWithParam<ControlCase> {};

// Notes are not read here, so a case may use control values outside the datasheet's table, such as
// 04 or 14, without listing the note each one brings.
TEST_P(ControlBits, SwitchClockAndAnalogAndOnlyADriveWithBothChangesTheGlass) {
    Bench bench(kPanel);
    // A fresh panel's glass is white, so black RAM makes a refresh visible. The red RAM is zero
    // because a set bit there would show red instead of black.
    bench.fill(0x00, 0x00);
    for (std::uint8_t control : GetParam().controls) bench.refresh(control);
    EXPECT_EQ(bench.take("violation"), GetParam().violations);
    EXPECT_EQ(bench.panel.refresh_count(), GetParam().refreshes);
    const bool changed = std::count(bench.panel.glass().begin(), bench.panel.glass().end(), Ink::Black) > 0;
    // Ties the counter to the pixels: a drive that was refused must leave the glass white as well
    // as uncounted.
    EXPECT_EQ(changed, GetParam().refreshes > 0);
}

// Bit 80 switches the clock on, 40 the analog supply, 04 drives the glass, 02 and 01 switch analog
// and clock off again. So C0 then 14 drives with both still on, while F7 (1111 0111) refreshes
// once and ends with both off, and the 04 after it is refused: one violation, one refresh. F4
// lacks the two low bits, so its 04 makes a second refresh.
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

// The closing x1 is the count the recorder appends to each note, not part of the model's own text.
std::string no_waveform(const char* control, int mode) {
    return std::string("refresh ") + control + " in display mode " + std::to_string(mode) +
           " with no waveform loaded for it since the last reset pulse or deep sleep x1";
}

struct WaveformCase {
    const char* name;
    std::function<void(Bench&)> stream;  // over RAMs already written
    // Compared whole and in order, so an empty list demands that the stream brings no note at all.
    std::vector<std::string> notes;
    friend void PrintTo(const WaveformCase& c, std::ostream* os) { *os << c.name; }
};

class Waveform : public testing::TestWithParam<WaveformCase> {};

TEST_P(Waveform, LoadedForTheDisplaysModeAndTheAskedTemperatureOrNoted) {
    Bench bench(kPanel);
    // Both RAMs are written first because a refresh that shows unwritten RAM adds a note of its
    // own, which would upset the expected lists.
    bench.fill(0xFF, 0x00);
    GetParam().stream(bench);
    // Notes are held until their refresh cycle closes; without this call those of the last
    // activation would be missing from the recorder.
    bench.panel.finish();
    EXPECT_EQ(bench.take("note"), GetParam().notes);
    EXPECT_TRUE(bench.take("violation").empty());
}

// F7 has bit 20, which takes the sensor's temperature before the waveform is loaded, so the 100 C
// written earlier no longer applies. C7 loads nothing and runs with what F7 left.
const std::string kFastAfterSensor =
    "refresh C7 uses the waveform loaded for 25 C (the sensor's reading, assumed), not the 100 C last written with cmd 1A x1";

INSTANTIATE_TEST_SUITE_P(
    Streams, Waveform,
    testing::Values(WaveformCase{"C7WithNothingLoaded", [](Bench& b) { b.refresh(0xC7); }, {no_waveform("C7", 1)}},
                    WaveformCase{"C7AfterB1",
                                 [](Bench& b) {
                                     // B1 loads the mode 1 waveform without driving the glass; C7
                                     // has no load bit (10) and depends on it.
                                     b.refresh(0xB1);
                                     b.refresh(0xC7);
                                 },
                                 {}},
                    WaveformCase{"C7AfterNinetyOneForTheAskedTemperature",
                                 [](Bench& b) {
                                     b.refresh(0xB1);
                                     // The first byte holds whole degrees, 0x64 being 100. The 91
                                     // that follows has no bit 20, so it loads for this value and
                                     // leaves the sensor out.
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
                            // The register counts sixteenths of a degree: 0x7FF is 2047, and 2047
                            // / 16 gives the 127.9 C of the note. Writing 25 C afterwards does not
                            // change the waveform already loaded.
                            b.refresh(0x91);            // for 0x7FF
                            b.cmd(0x1A, {0x19, 0x00});  // 25 C
                            b.refresh(0xC7);
                        },
                        {"refresh C7 uses the waveform loaded for 127.9 C, not the 25 C last written with cmd 1A x1"}},
                    WaveformCase{"ModeTwoDisplayWithTheModeOneWaveform",
                                 [](Bench& b) {
                                     // B1 has bit 08 clear and so loads for mode 1, while CF has
                                     // it set and displays in mode 2. The 30500 pixels of the
                                     // second note are the whole glass, 250 x 122.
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
                                     // Deep sleep is left by a hardware reset, so the pulse has to
                                     // come before the panel can take C7.
                                     b.reset_pulse();
                                     b.refresh(0xC7);
                                 },
                                 {no_waveform("C7", 1)}}),
    [](const testing::TestParamInfo<WaveformCase>& info) { return info.param.name; });

TEST(ControlTable, ValuesOutsideItAreNotedOncePerCycleWithTheirCount) {
    // Each value gets its own panel, and finish() brings out a note even though nothing is
    // activated.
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
    // The activation closes the cycle, so both F4 writes are reported here as one note with count
    // 2, before any finish().
    bench.cmd(0x20);
    EXPECT_EQ(bench.take("note"), std::vector<std::string>{"cmd 22 value F4 is not in the datasheet's table x2"});
    // A command sent while the panel is busy is a violation, so the next cycle starts after the
    // wait. Its count begins again at 1.
    bench.wait();
    bench.cmd(0x22, {0xF4});
    bench.panel.finish();  // the last cycle's notes come at the end
    EXPECT_EQ(bench.take("note"), std::vector<std::string>{"cmd 22 value F4 is not in the datasheet's table x1"});
}

// --- The rest of the command table -------------------------------------------

// Commands the model does not model are accepted with their counts and noted
// once per kind in each refresh cycle.
TEST(CommandTable, NotModelledCommandsAreNotedOncePerKindPerCycle) {
    Bench bench(kPanel);
    bench.cmd(0x0C, {0x8B, 0x9C, 0x96, 0x0F});
    bench.cmd(0x03, {0x17});
    bench.cmd(0x0C, {0x8B, 0x9C, 0x96, 0x0F});
    bench.cmd(0x7F);  // NOP: nothing to model
    // B1 is in the control table and shows no RAM, so it closes the cycle without adding a note,
    // and no fill is needed.
    bench.cmd(0x22, {0xB1});
    bench.cmd(0x20);
    EXPECT_EQ(bench.take("note"), (std::vector<std::string>{"cmd 0C (booster soft start) is not modelled x2",
                                                            "cmd 03 (gate driving voltage) is not modelled x1"}));
    bench.wait();
    bench.cmd(0x0C, {0x8B, 0x9C, 0x96, 0x0F});
    bench.panel.finish();
    EXPECT_EQ(bench.take("note"), std::vector<std::string>{"cmd 0C (booster soft start) is not modelled x1"});
    // Also proves the data counts: a command given too few or too many bytes would be reported as
    // a violation.
    EXPECT_TRUE(bench.take("violation").empty());
}

TEST(TemperatureSensor, ValuesOtherThanTheTwoSensorsAreNoted) {
    Bench bench(kPanel);
    // 48 and 80 are accepted silently, so the single note expected below comes from the 00 alone.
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
    // A bit set of kModel... switches; 0 keeps the model's default assumptions.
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
    // Gate row 0 is the first column and source 0 its bottom pixel, so the index is that of the
    // last row's start: 121 x 250 = 30250.
    EXPECT_EQ(bench.panel.glass()[static_cast<std::size_t>((vboard::kGlassHeight - 1) * vboard::kGlassWidth)],
              GetParam().ink);
}

// Black glass with clock and analog left on, a 0x12, then white RAM shown
// with a display that neither switches them on nor loads a waveform.
void display_after_soft_reset(Bench& b) {
    // The last refresh tells the outcomes apart: white if the supplies outlived the 0x12, still
    // black if they did not. F4 is used because it loads a waveform and leaves clock and analog
    // on.
    b.fill(0x00, 0x00);
    b.refresh(0xF4);
    b.cmd(0x12);
    b.wait();
    b.fill(0xFF, 0x00);
    b.refresh(0x04);
}

// C7 switches clock and analog on itself, so the waveform is the one thing lacking, and black RAM
// on a white glass shows whether it drove.
void fast_refresh_with_nothing_loaded(Bench& b) {
    b.fill(0x00, 0x00);
    b.refresh(0xC7);
}

// Each stream runs with its switch off and on, and the final ink must flip. F4 and 04 are both
// outside the control table but fall in different cycles, hence two notes of x1. With the supplies
// stopped, 04 ends in a violation; a missing waveform gives a note in both settings, and the
// switch changes its ending and keeps the glass white.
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
