// Whole runs of both programs on the virtual board: what they print, how they
// end, and what the glass shows after each refresh.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "image_arrays.h"
#include "case_names.h"
#include "image_bits.h"
#include "model/panel_model.h"
#include "run_record.h"
#include "test_files.h"

namespace {

using vboard::Glass;
using vboard::Ink;

const std::string kBanner = "2.13inch epaper demo\r\n";
const std::string kLgpioInit = "Init gpio for lgpio\r\n";
const std::string kWiringPiInit = "Init gpio for wiringpi\r\n";
const std::string kNewImage = "NewImage:BlackImage and RedImage\r\n";
const std::string kTimeout = "e-Paper busy timeout!\r\n";

struct OutputCase {
    const char* run;
    std::string expected;
    friend void PrintTo(const OutputCase& c, std::ostream* os) { *os << c.run; }
};

class StandardOutput : public testing::TestWithParam<OutputCase> {};

TEST_P(StandardOutput, IsExactlyTheSequenceOfMessages) {
    const RunRecord& run = load_run(GetParam().run);
    EXPECT_EQ(run.stdout_text, GetParam().expected);
    EXPECT_EQ(run.exit_code, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, StandardOutput,
    testing::Values(
        OutputCase{"lgpio", kBanner + "open pi gpiochip\n" + kLgpioInit + "out of counting\n" + kNewImage + "end\n"},
        OutputCase{"lgpio_args",
                   kBanner + "open pi gpiochip\n" + kLgpioInit + "out of counting\n" + kNewImage + "end\n"},
        OutputCase{"lgpio_pi5",
                   kBanner + "open pi 5 gpiochip\n" + kLgpioInit + "out of counting\n" + kNewImage + "end\n"},
        // Nothing on the wires: the pull-up holds busy at 1, so the first wait gives up.
        OutputCase{"lgpio_no_panel",
                   kBanner + "open pi gpiochip\n" + kLgpioInit + "out of counting\n" + kTimeout + kNewImage + "end\n"},
        OutputCase{"lgpio_stuck_busy",
                   kBanner + "open pi gpiochip\n" + kLgpioInit + "out of counting\n" + kTimeout + kNewImage + "end\n"},
        // No chip: every line read fails, and the busy wait cannot see the panel ready.
        OutputCase{"lgpio_chip_open", kBanner + "gpiochip0 open failed\n" + kLgpioInit + "out of counting\n" +
                                          kTimeout + kNewImage + "end\n"},
        OutputCase{"lgpio_pi5_chip_open", kBanner + "gpiochip4 open failed\n" + kLgpioInit + "out of counting\n" +
                                              kTimeout + kNewImage + "end\n"},
        OutputCase{"lgpio_spi_open", kBanner + "open pi gpiochip\n" + kLgpioInit + "lgpio lib init failed! \r\n" +
                                         "out of counting\n" + kNewImage + "end\n"},
        OutputCase{"wiringpi", kBanner + kWiringPiInit + kNewImage + "end\n"},
        OutputCase{"wiringpi_args", kBanner + kWiringPiInit + kNewImage + "end\n"},
        // The pull-down holds busy at 0: with no panel every wait returns at once.
        OutputCase{"wiringpi_no_panel", kBanner + kWiringPiInit + kNewImage + "end\n"},
        OutputCase{"wiringpi_stuck_busy", kBanner + kWiringPiInit + kTimeout + kNewImage + "end\n"},
        OutputCase{"wiringpi_setup", kBanner + kWiringPiInit + "wiringPi lib init failed! \r\n" + kNewImage + "end\n"}),
    [](const testing::TestParamInfo<OutputCase>& info) { return std::string(info.param.run); });

TEST(FaultRuns, EndInBoundedTime) {
    // Each run gives up on an unresponsive panel once, after the build's busy
    // limit, and then carries on without waiting.
    for (const char* name : {"lgpio_no_panel", "lgpio_stuck_busy", "wiringpi_stuck_busy"}) {
        const RunRecord& run = load_run(name);
        EXPECT_EQ(run.exit_code, 0) << name;
        EXPECT_GE(run.milliseconds, EPD_BUSY_TIMEOUT_MS) << name;
        EXPECT_LT(run.milliseconds, EPD_BUSY_TIMEOUT_MS + 30000) << name;
    }
}

// Without a GPIO chip the busy line cannot be read: the first wait gives up
// at once (its message is in the output above) and no wait reads the line.
TEST(FaultRuns, WithoutAChipNoWaitReadsTheBusyLine) {
    const RunRecord& run = load_run("lgpio_pi5_chip_open");
    const std::vector<std::string> calls = epd_test::split_lines(epd_test::read_file(std::string(EPD_RUNS_DIR) + "/lgpio_pi5_chip_open/calls"));
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(),
                            [](const std::string& call) { return call.starts_with("lgGpioRead("); }),
              0);
    EXPECT_EQ(run.exit_code, 0);
}

// The board's first line on stderr says what a run with faults or settings
// will do; a clean run has the summary alone.
struct StartLineCase {
    const char* run;
    std::string first_line;  // empty: the summary is the only line
    friend void PrintTo(const StartLineCase& c, std::ostream* os) { *os << c.run; }
};

class BoardStartLine : public testing::TestWithParam<StartLineCase> {};

TEST_P(BoardStartLine, SaysWhatTheRunWillDo) {
    const RunRecord& run = load_run(GetParam().run);
    std::vector<std::string> lines;
    for (std::size_t start = 0, end; (end = run.stderr_text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(run.stderr_text.substr(start, end - start));
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(lines.back().starts_with("virtual board: ") && lines.back().find(" refreshes, ") != std::string::npos)
        << lines.back();
    if (GetParam().first_line.empty())
        EXPECT_EQ(lines.size(), 1u) << run.stderr_text;
    else
        EXPECT_EQ(lines.front(), GetParam().first_line);
}

std::string limit() {
    char text[32];
    std::snprintf(text, sizeof text, "%g s", EPD_BUSY_TIMEOUT_MS / 1000.0);
    return text;
}

INSTANTIATE_TEST_SUITE_P(
    Runs, BoardStartLine,
    testing::Values(
        StartLineCase{"lgpio", ""}, StartLineCase{"wiringpi", ""},
        StartLineCase{"lgpio_no_panel",
                      "virtual board: faults no-panel; busy reads its pull: with a pull-up, busy "
                      "waits run to the " +
                          limit() + " limit"},
        StartLineCase{"wiringpi_stuck_busy",
                      "virtual board: faults stuck-busy; busy waits run to the " + limit() + " limit"},
        StartLineCase{"lgpio_chip_open", "virtual board: faults chip-open"},
        StartLineCase{"lgpio_setup", "virtual board: faults setup; fault 'setup' does not apply to epaper_demo_lgpio"},
        StartLineCase{"wiringpi_chip_open",
                      "virtual board: faults chip-open; fault 'chip-open' does not apply to epaper_demo_wiringpi"},
        StartLineCase{"wiringpi_partial_copy", "virtual board: model partial-copy"},
        StartLineCase{"wiringpi_trace", "virtual board: trace of the lines in " + std::string(EPD_RUNS_DIR) +
                                            "/wiringpi_trace/trace.vcd"}),
    [](const testing::TestParamInfo<StartLineCase>& info) { return std::string(info.param.run); });

struct CleanRunCase {
    const char* run;
    std::vector<std::string> refreshes;  // control bytes, in order
    std::vector<std::string> notes;      // the note lines, in order
    friend void PrintTo(const CleanRunCase& c, std::ostream* os) { *os << c.run; }
};

class CleanRun : public testing::TestWithParam<CleanRunCase> {};

TEST_P(CleanRun, RefreshesInOrderAndEndsWhiteAndAsleep) {
    const RunRecord& run = load_run(GetParam().run);
    ASSERT_FALSE(run.wire_log.empty());
    EXPECT_EQ(run.refresh_controls(), GetParam().refreshes);
    EXPECT_EQ(std::count_if(run.wire_log.begin(), run.wire_log.end(),
                            [](const std::string& line) { return line.rfind("violation", 0) == 0; }),
              0);
    std::vector<std::string> notes;
    std::copy_if(run.wire_log.begin(), run.wire_log.end(), std::back_inserter(notes),
                 [](const std::string& line) { return line.starts_with("note "); });
    EXPECT_EQ(notes, GetParam().notes);
    EXPECT_EQ(run.wire_log.back(), "end refreshes=" + std::to_string(GetParam().refreshes.size()) +
                                       " violations=0 notes=" + std::to_string(GetParam().notes.size()) +
                                       " asleep=yes glass=white");

    // The last panel traffic is the sleep command.
    std::vector<std::string> traffic;
    for (const auto& line : run.wire_log) {
        if (line.rfind("cmd ", 0) == 0 || line.rfind("data ", 0) == 0 || line.rfind("reset ", 0) == 0)
            traffic.push_back(line);
    }
    ASSERT_GE(traffic.size(), 2u);
    EXPECT_EQ(traffic[traffic.size() - 2], "cmd 10");
    EXPECT_EQ(traffic.back(), "data 01");
}

std::vector<std::string> wiringpi_refreshes() {
    std::vector<std::string> order = {"F7", "C7", "F7", "F4"};  // white, fast pair, full pair, base map
    order.insert(order.end(), 11, "FF");                        // the counter, 00:00 to 00:10
    order.insert(order.end(), {"F7", "F7", "F7"});              // white, scene, white
    return order;
}

// The notes both runs raise (docs/virtual-board.md explains each): the
// source output mode that EPD_HW_Init sets and the 0x12 of the other inits
// clears, ...
const std::string kNarrowSources =
    "note source output mode S8-S167 since the last refresh; the glass keeps its mapping (assumed) (once)";
const std::string kWideSources =
    "note source output mode S0-S175 since the last refresh; the glass keeps its mapping (assumed) (once)";

// The notes of one of the counter's cycles: its windows past the RAM rows
// with 0xF9 high bytes, the registers of the last init that the reset pulse
// is assumed to keep, and the row counter outside each window, first met by
// the RAM named.
std::vector<std::string> counter_cycle_notes(const char* times, const char* register_times, const char* registers,
                                             const char* ram) {
    return {std::string("note cmd 45 row window 318..286 goes beyond RAM row 295 and has high-byte bits that must be "
                        "0 (bit 0 taken alone, assumed) (") +
                times + ")",
            std::string("note registers of cmd ") + registers +
                " set before a reset pulse and relied on after it (kept, assumed) (" + register_times + ")",
            std::string("note cmd ") + ram + " writes from a counter outside its window (row 187 outside 318..286); " +
                "it steps until it meets the window's end (assumed) (" + times + ")"};
}

std::vector<std::string> wiringpi_notes() {
    std::vector<std::string> notes = {
        // ... the fast refresh showing the waveform that the white fill's 0xF7
        // loaded from the sensor, not the one 0x1A asked for, ...
        "note refresh C7 uses the waveform loaded for 25 C (the sensor's reading, assumed), not the 100 C last "
        "written with cmd 1A (once)",
        kNarrowSources,
        // ... the base map's control byte, ...
        "note cmd 22 value F4 is not in the datasheet's table (once)"};
    // ... and the counter's cycles: the first count writes its five windows
    // to the 0x24 RAM; each later cycle first writes the count before to the
    // 0x26 RAM, then its own to the 0x24 RAM; the last count's 0x26 pass
    // falls in the cycle of the white refresh after it.
    const auto add = [&](const std::vector<std::string>& cycle) { notes.insert(notes.end(), cycle.begin(), cycle.end()); };
    add(counter_cycle_notes("5 times", "7 times", "01 11 18 21", "24"));
    for (int count = 1; count <= 10; ++count) add(counter_cycle_notes("10 times", "12 times", "01 11 18 21", "26"));
    add(counter_cycle_notes("5 times", "5 times", "11", "26"));
    notes.insert(notes.end(), {kWideSources, kNarrowSources});
    return notes;
}

INSTANTIATE_TEST_SUITE_P(
    Runs, CleanRun,
    testing::Values(CleanRunCase{"lgpio", {"F7", "F7", "F7"}, {kNarrowSources, kWideSources, kNarrowSources}},
                    CleanRunCase{"wiringpi", wiringpi_refreshes(), wiringpi_notes()}),
    [](const testing::TestParamInfo<CleanRunCase>& info) { return std::string(info.param.run); });

TEST(ExtraArguments, ChangeNothing) {
    for (const std::string program : {"lgpio", "wiringpi"}) {
        const RunRecord& plain = load_run(program);
        const RunRecord& with_args = load_run(program + "_args");
        EXPECT_EQ(with_args.stdout_text, plain.stdout_text) << program;
        EXPECT_EQ(with_args.wire_log, plain.wire_log) << program;
    }
}

// --- The glass -------------------------------------------------------------

// A full refresh of a full-frame pair: red where the second image has ink,
// else black where the first has ink, else white.
Glass composed_pair(const std::uint8_t* first, const std::uint8_t* second) {
    Glass glass{};
    for (int y = 0; y < vboard::kGlassHeight; ++y) {
        for (int x = 0; x < vboard::kGlassWidth; ++x) {
            Ink ink = Ink::White;
            if (ink_at(second, 16, x, y))
                ink = Ink::Red;
            else if (ink_at(first, 16, x, y))
                ink = Ink::Black;
            glass[y * vboard::kGlassWidth + x] = ink;
        }
    }
    return glass;
}

int differing_pixels(const Glass& a, const Glass& b) {
    int count = 0;
    for (std::size_t i = 0; i < a.size(); ++i) count += a[i] != b[i];
    return count;
}

TEST(WiringPiGlass, ShowsWhiteThenTheFastPairThenTheFullPairThenTheBaseMap) {
    const RunRecord& run = load_run("wiringpi");
    Glass white{};
    white.fill(Ink::White);
    EXPECT_EQ(differing_pixels(run.glass_after(0), white), 0);
    EXPECT_EQ(differing_pixels(run.glass_after(1), composed_pair(gImage_0, gImage_1)), 0);
    EXPECT_EQ(differing_pixels(run.glass_after(2), composed_pair(gImage_2, gImage_3)), 0);
    EXPECT_EQ(differing_pixels(run.glass_after(3), composed_pair(gImage_basemap0, gImage_basemap1)), 0);
}

struct Window {
    int first_row;  // glass x of the window image's column 0
};
// Minutes tens, minutes ones, colon, seconds tens, seconds ones: the row
// counter of each window is its y minus one.
constexpr Window kWindows[5] = {{41}, {73}, {113}, {155}, {187}};
constexpr int kWindowTop = 34;  // glass y of the window image's line 0

// With the datasheet's power-on 0x26 RAM, and with the assumed copy into it
// after each partial refresh: the demo writes its windows to both RAMs, so
// either way the glass shows each count and nothing of the one before.
class WiringPiCounterGlass : public testing::TestWithParam<const char*> {};

TEST_P(WiringPiCounterGlass, CountsFromZeroToTenOverTheBaseMap) {
    const RunRecord& run = load_run(GetParam());
    const Glass base_map = run.glass_after(3);
    for (int count = 0; count <= 10; ++count) {
        const Glass glass = run.glass_after(4 + count);
        const std::uint8_t* images[5] = {Num, Num, gImage_numdot, Num + 256 * (count / 10), Num + 256 * (count % 10)};
        Glass expected = base_map;
        for (int w = 0; w < 5; ++w) {
            for (int p = 0; p < 32; ++p) {
                for (int q = 0; q < 64; ++q) {
                    const int x = kWindows[w].first_row + p, y = kWindowTop + q;
                    expected[y * vboard::kGlassWidth + x] = ink_at(images[w], 8, p, q) ? Ink::Black : Ink::White;
                }
            }
        }
        EXPECT_EQ(differing_pixels(glass, expected), 0) << "count 00:" << count / 10 << count % 10;
    }
}

INSTANTIATE_TEST_SUITE_P(Runs, WiringPiCounterGlass, testing::Values("wiringpi", "wiringpi_partial_copy"),
                         epd_test::string_case_name);

// What wire.log reports of a model fed the traffic of `lines`.
struct Replayed {
    std::vector<std::string> notes, violations;
    std::vector<Glass> glasses;
};

class ReplayRecorder final : public vboard::detail::PanelObserver {
  public:
    Replayed replayed;
    void byte_received(bool, std::uint8_t) override {}
    void violation(std::string text) override { replayed.violations.push_back(text); }
    void refreshed(std::uint8_t, const Glass& glass) override { replayed.glasses.push_back(glass); }
    void note(std::string text, int) override { replayed.notes.push_back(text); }
};

// Feeds wire.log's commands, data, reset levels and busy waits to a panel
// model powered on with the defaults.
Replayed replay(const std::vector<std::string>& lines) {
    ReplayRecorder recorder;
    auto panel = std::make_unique<vboard::detail::PanelModel>(recorder);
    panel->power_on({});
    for (const std::string& line : lines) {
        const auto value = [&] { return static_cast<std::uint8_t>(std::stoul(line.substr(line.find(' ') + 1), nullptr, 16)); };
        if (line.starts_with("cmd "))
            panel->clock_byte(value(), false, true);
        else if (line.starts_with("data "))
            panel->clock_byte(value(), true, true);
        else if (line.starts_with("reset "))
            panel->set_reset(line == "reset 1");
        else if (line == "busy")
            for (int i = 0; i < 100 && panel->read_busy(); ++i) {}
    }
    panel->finish();
    return recorder.replayed;
}

// The demo's stream as it was before it wrote its windows to the 0x26 RAM
// too: each count's 0x26 pass (after its refresh, before the next init's
// reset pulse) left out. Each partial refresh then compares the new digits
// with the base map instead of the digits on the glass: pixels where an
// earlier digit differs from the base map but the new one does not keep the
// earlier digit's ink, and the model says why.
TEST(WiringPiCounter, WithoutTheSecondWriteLeavesGhostsOfEarlierDigits) {
    const RunRecord& clean = load_run("wiringpi");
    std::vector<std::string> old_stream;
    bool after_partial = false, in_pass = false;
    for (const std::string& line : clean.wire_log) {
        if (line.starts_with("refresh FF")) after_partial = true;
        if (line.starts_with("reset ")) after_partial = false;
        if (line.starts_with("cmd ")) in_pass = after_partial && line == "cmd 26";
        if (!in_pass) old_stream.push_back(line);
    }
    ASSERT_LT(old_stream.size(), clean.wire_log.size());
    const Replayed replayed = replay(old_stream);
    EXPECT_TRUE(replayed.violations.empty()) << replayed.violations.front();
    ASSERT_EQ(replayed.glasses.size(), 18u);
    const Glass last = replayed.glasses[14];  // 00:10
    const Glass expected = clean.glass_after(14);
    std::vector<Glass> earlier_counts;
    for (int count = 0; count < 10; ++count) earlier_counts.push_back(clean.glass_after(4 + count));
    int ghosts = 0;
    for (std::size_t i = 0; i < last.size(); ++i) {
        if (last[i] == expected[i]) continue;
        ++ghosts;
        // A ghost shows what an earlier count put there.
        const bool earlier = std::any_of(earlier_counts.begin(), earlier_counts.end(),
                                         [&](const Glass& glass) { return glass[i] == last[i]; });
        EXPECT_TRUE(earlier) << "pixel " << i % vboard::kGlassWidth << ", " << i / vboard::kGlassWidth;
    }
    EXPECT_GT(ghosts, 100);
    const auto ghost_notes = std::count_if(replayed.notes.begin(), replayed.notes.end(), [](const std::string& note) {
        return note.starts_with("partial refresh compares with an old picture that differs from the glass in ") &&
               note.ends_with(" pixels: earlier content stays (ghosts)");
    });
    EXPECT_EQ(ghost_notes, 10) << "one for each count after the first";

    // The demo's own stream raises no such note.
    EXPECT_EQ(std::count_if(clean.wire_log.begin(), clean.wire_log.end(),
                            [](const std::string& line) { return line.find("(ghosts)") != std::string::npos; }),
              0);
}

// The image bytes of each window (the data after each "cmd 24") of the
// partial refreshes that follow the base map, as wire.log shows them.
std::vector<std::vector<std::uint8_t>> window_images_on_the_wire(const RunRecord& run) {
    std::vector<std::vector<std::uint8_t>> images, pending;
    bool after_base_map = false, in_window = false;
    for (const auto& line : run.wire_log) {
        if (line.rfind("refresh ", 0) == 0) {
            if (line.rfind("refresh F4", 0) == 0) {
                after_base_map = true;
            } else if (after_base_map && line.rfind("refresh FF", 0) == 0) {
                images.insert(images.end(), pending.begin(), pending.end());
            } else if (after_base_map) {
                break;  // the counter is over
            }
            pending.clear();
        } else if (line.rfind("cmd ", 0) == 0) {
            in_window = line == "cmd 24";
            if (in_window) pending.emplace_back();
        } else if (in_window && line.rfind("data ", 0) == 0) {
            pending.back().push_back(static_cast<std::uint8_t>(std::stoul(line.substr(5), nullptr, 16)));
        }
    }
    return images;
}

TEST(WiringPiCounter, SendsElevenCallsOfFiveWindowsWithTheDigitsInOrder) {
    const auto images = window_images_on_the_wire(load_run("wiringpi"));
    ASSERT_EQ(images.size(), 11u * 5u);
    for (int count = 0; count <= 10; ++count) {
        // Windows in argument order: seconds ones, seconds tens, colon, minutes ones, minutes tens.
        const std::uint8_t* expected[5] = {Num + 256 * (count % 10), Num + 256 * (count / 10), gImage_numdot, Num, Num};
        for (int w = 0; w < 5; ++w) {
            const auto& sent = images[count * 5 + w];
            ASSERT_EQ(sent.size(), 256u);
            EXPECT_TRUE(std::equal(sent.begin(), sent.end(), expected[w]))
                << "call " << count + 1 << " window " << w + 1;
        }
    }
}

TEST(DrawingPhase, GlassIsTheSameInBothPrograms) {
    const Glass lgpio = load_run("lgpio").glass_after(1);
    const Glass wiringpi = load_run("wiringpi").glass_after(16);
    EXPECT_EQ(differing_pixels(lgpio, wiringpi), 0);
    // The scene has both inks.
    EXPECT_NE(std::count(lgpio.begin(), lgpio.end(), Ink::Black), 0);
    EXPECT_NE(std::count(lgpio.begin(), lgpio.end(), Ink::Red), 0);
}

}  // namespace
