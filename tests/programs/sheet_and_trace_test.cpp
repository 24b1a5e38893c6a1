// What whole runs leave beside wire.log: the contact sheet of their refreshes
// and, with EPD_VIRTUAL_VCD, the trace of the panel's lines, each read back
// and held against wire.log.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "run_record.h"
#include "sheet_reader.h"
#include "vcd_reader.h"

namespace {

std::string out_dir(const std::string& run) { return std::string(EPD_RUNS_DIR) + "/" + run + "/out"; }

std::string kind_of(const std::string& control) {
    static const std::map<std::string, std::string> kinds = {
        {"F7", "full"}, {"C7", "fast"}, {"F4", "base map"}, {"FF", "partial"}};
    const auto found = kinds.find(control);
    return found != kinds.end() ? found->second : "0x" + control;
}

std::vector<std::string> lines_starting(const std::vector<std::string>& log,
                                        std::initializer_list<const char*> prefixes) {
    std::vector<std::string> out;
    for (const auto& line : log)
        for (const char* prefix : prefixes)
            if (line.rfind(prefix, 0) == 0) out.push_back(line);
    return out;
}

// --- The contact sheet -----------------------------------------------------

class ContactSheetOfRun : public testing::TestWithParam<const char*> {};

TEST_P(ContactSheetOfRun, HoldsOneCellPerRefreshLineWithItsPictureAndKind) {
    const RunRecord& run = load_run(GetParam());
    const std::vector<std::string> controls = run.refresh_controls();
    ASSERT_FALSE(controls.empty());
    const int cells = static_cast<int>(controls.size());

    const auto sheet = sheet_test::read_picture(out_dir(GetParam()) + "/contact-sheet.png");
    ASSERT_TRUE(sheet) << "no contact sheet";
    ASSERT_EQ(sheet->width, vboard::contact_sheet_size(cells).width);
    ASSERT_EQ(sheet->height, vboard::contact_sheet_size(cells).height);
    for (int i = 0; i < cells; ++i) {
        SCOPED_TRACE(run.refresh_pngs()[i]);
        const vboard::SheetCell cell = vboard::contact_sheet_cell(i, cells);
        std::string why;
        const auto glass = sheet_test::cell_glass(*sheet, cell, why);
        ASSERT_TRUE(glass) << why;
        EXPECT_TRUE(*glass == run.glass_after(i));
        EXPECT_EQ(sheet_test::cell_label(*sheet, cell), std::to_string(i + 1) + " " + kind_of(controls[i]));
    }
    // Places after the last cell hold nothing but background.
    const sheet_test::Rgb background = sheet->at(0, 0);
    for (int i = cells; i % vboard::kSheetColumns != 0; ++i) {
        const vboard::SheetCell place = vboard::contact_sheet_cell(i, cells);
        for (int y = place.label_y; y <= place.glass_y + vboard::kSheetCellHeight; ++y)
            for (int x = place.glass_x - 1; x <= place.glass_x + vboard::kSheetCellWidth; ++x)
                ASSERT_TRUE(sheet->at(x, y) == background) << "place " << i + 1 << " at " << x << ", " << y;
    }
}

INSTANTIATE_TEST_SUITE_P(Runs, ContactSheetOfRun, testing::Values("lgpio", "wiringpi"),
                         [](const testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

TEST(ContactSheetOfRun, IsNotWrittenByARunWithoutRefreshes) {
    for (const char* name : {"lgpio_no_panel", "wiringpi_no_panel", "lgpio_spi_open"}) {
        const RunRecord& run = load_run(name);
        ASSERT_FALSE(run.wire_log.empty()) << name;
        EXPECT_TRUE(run.refresh_controls().empty()) << name;
        EXPECT_FALSE(std::filesystem::exists(out_dir(name) + "/contact-sheet.png")) << name;
    }
}

TEST(ContactSheetOfRun, TheReadmesCopiesAreTheSheetsOfTheseRuns) {
    for (const char* program : {"lgpio", "wiringpi"}) {
        const auto run = sheet_test::read_picture(out_dir(program) + "/contact-sheet.png");
        const auto docs = sheet_test::read_picture(std::string(EPD_DOCS_DIR) + "/contact-sheet-" + program + ".png");
        ASSERT_TRUE(run && docs) << program;
        EXPECT_TRUE(run->width == docs->width && run->height == docs->height && run->pixels == docs->pixels)
            << "docs/contact-sheet-" << program << ".png is out of date: build the regenerate_docs_images target";
    }
}

// --- The trace of the lines ------------------------------------------------

struct TraceCase {
    const char* run;    // the run with EPD_VIRTUAL_VCD
    const char* plain;  // the same program without it
    friend void PrintTo(const TraceCase& c, std::ostream* os) { *os << c.run; }
};

class TraceOfRun : public testing::TestWithParam<TraceCase> {
  protected:
    static vcd_test::Vcd read(const char* run) {
        return vcd_test::read_vcd(std::string(EPD_RUNS_DIR) + "/" + run + "/trace.vcd");
    }
};

TEST_P(TraceOfRun, DecodesToTheBytesOfWireLogOneChipSelectEach) {
    const RunRecord& run = load_run(GetParam().run);
    const vcd_test::Vcd vcd = read(GetParam().run);
    ASSERT_TRUE(vcd.ok) << vcd.error;
    EXPECT_EQ(vcd.timescale, "1 ns");
    EXPECT_TRUE(vcd.times_increase);

    const vcd_test::Spi spi = vcd_test::decode_spi(vcd);
    const std::vector<std::string> logged = lines_starting(run.wire_log, {"cmd ", "data "});
    ASSERT_GT(logged.size(), 1000u);
    std::vector<std::string> decoded;
    for (const vcd_test::Byte& b : spi.bytes) {
        static constexpr char kHex[] = "0123456789ABCDEF";
        decoded.push_back(std::string(b.dc ? "data " : "cmd ") + kHex[b.value >> 4] + kHex[b.value & 15]);
    }
    const auto [first, second] = std::mismatch(logged.begin(), logged.end(), decoded.begin(), decoded.end());
    EXPECT_TRUE(first == logged.end() && second == decoded.end())
        << "first difference at byte " << (first - logged.begin()) << ": wire.log "
        << (first == logged.end() ? "(end)" : *first) << ", trace " << (second == decoded.end() ? "(end)" : *second)
        << "; " << logged.size() << " bytes logged, " << decoded.size() << " decoded";

    EXPECT_EQ(spi.bits_outside_frames, 0);
    for (int bits : spi.bits_per_frame) ASSERT_TRUE(bits == 0 || bits == 8) << bits << " bits in one chip select";
}

TEST_P(TraceOfRun, ResetAndBusyFollowWireLog) {
    const RunRecord& run = load_run(GetParam().run);
    const vcd_test::Vcd vcd = read(GetParam().run);
    ASSERT_TRUE(vcd.ok) << vcd.error;

    // The reset levels of wire.log, repeats dropped, are the RST changes.
    std::vector<bool> logged_reset;
    bool level = vcd.initial.at("RST");
    for (const auto& line : lines_starting(run.wire_log, {"reset "})) {
        const bool next = line == "reset 1";
        if (next != level) logged_reset.push_back(next);
        level = next;
    }
    std::vector<bool> traced_reset;
    for (const auto& change : vcd_test::edges_of(vcd, "RST")) traced_reset.push_back(change.level);
    EXPECT_EQ(traced_reset, logged_reset);

    // BUSY rises once after each 0x12 and 0x20, and at each deep sleep (0x10
    // 0x01), right after that byte.
    const vcd_test::Spi spi = vcd_test::decode_spi(vcd);
    long busy_commands = 0;
    for (std::size_t i = 0; i < run.wire_log.size(); ++i) {
        const std::string& l = run.wire_log[i];
        if (l == "cmd 12" || l == "cmd 20" || (l == "data 01" && i > 0 && run.wire_log[i - 1] == "cmd 10"))
            ++busy_commands;
    }
    int rises = 0;
    for (const auto& change : vcd_test::edges_of(vcd, "BUSY")) {
        if (!change.level) continue;
        ++rises;
        const auto after = std::lower_bound(spi.bytes.begin(), spi.bytes.end(), change.time,
                                            [](const vcd_test::Byte& b, std::int64_t t) { return b.last_rise < t; });
        ASSERT_NE(after, spi.bytes.begin());
        const vcd_test::Byte& last = *(after - 1);
        ASSERT_TRUE(last.dc ? last.value == 0x01 : (last.value == 0x12 || last.value == 0x20))
            << "BUSY rose at " << change.time << " after byte " << int(last.value);
    }
    EXPECT_EQ(rises, busy_commands);
}

// The panel's time of a run's wire.log with the default durations, in ns:
// each byte on the bus, each logged sleep, 10 ms after each 0x12, and each
// 0x20 by the kind its control byte selects.
long long modelled_ns(const std::vector<std::string>& log) {
    long long ns = 0;
    int control = 0xFF;
    for (std::size_t i = 0; i < log.size(); ++i) {
        const std::string& line = log[i];
        if (line.starts_with("cmd ") || line.starts_with("data ")) ns += 1'000;
        if (line.starts_with("sleep ")) ns += std::stoll(line.substr(6)) * 1'000'000;
        if (line == "cmd 12") ns += 10'000'000;
        if (line.starts_with("data ") && i > 0 && log[i - 1] == "cmd 22")
            control = std::stoi(line.substr(5), nullptr, 16);
        if (line == "cmd 20") ns += !(control & 0x04) ? 100'000'000 : (control & 0x08) ? 400'000'000 : 15'000'000'000;
    }
    return ns;
}

TEST_P(TraceOfRun, SpansThePanelsTimeAndChangesNothingElse) {
    const RunRecord& run = load_run(GetParam().run);
    const vcd_test::Vcd vcd = read(GetParam().run);
    ASSERT_TRUE(vcd.ok) << vcd.error;
    // The trace lasts as long as the run would on a panel: at least its bytes,
    // pauses and busy periods, and no more than that plus the program's own
    // time between them.
    const long long panel_ns = modelled_ns(run.wire_log);
    EXPECT_GE(vcd.end_time, panel_ns);
    EXPECT_LE(vcd.end_time, panel_ns + run.milliseconds * 1'000'000);
    // (the wiringPi program's fast refreshes are said to be timed as full ones)
    EXPECT_NE(
        run.stderr_text.find("; on a panel about " + std::to_string((vcd.end_time + 500'000'000) / 1'000'000'000) +
                             (run.name.starts_with("wiringpi")
                                  ? " s (each fast refresh timed as a full one: the datasheet gives no refresh "
                                    "time);"
                                  : " s;")),
        std::string::npos)
        << run.stderr_text;
    // BUSY stays high for each refresh's whole duration: the longest high
    // period is one full refresh. Its rise is drawn after the 0x20's
    // chip-select hold, and the trace lays each transfer's hold after the
    // previous one's, so a burst of one-byte transfers faster than the bus
    // can draw it up to a few hundred microseconds late; a refresh of
    // another kind (0.4 s or 0.1 s) would be far off.
    std::int64_t longest = 0, rose = -1;
    for (const auto& change : vcd_test::edges_of(vcd, "BUSY")) {
        if (change.level)
            rose = change.time;
        else if (rose >= 0)
            longest = std::max(longest, change.time - rose);
    }
    EXPECT_GE(longest, 15'000'000'000 - 5'000'000);
    EXPECT_LE(longest, 15'000'000'000 + run.milliseconds * 1'000'000);

    const RunRecord& plain = load_run(GetParam().plain);
    EXPECT_EQ(run.stdout_text, plain.stdout_text);
    EXPECT_TRUE(run.wire_log == plain.wire_log) << "wire.log differs from the run without the trace";
}

// The write-mode minimums of the controller's SPI timing table, on every
// transfer of the trace: the chip select's set-up, hold and high time, the
// clock's high and low parts and its 20 MHz, and the data line's set-up and
// hold around each rising edge.
TEST_P(TraceOfRun, MeetsTheControllersWriteTiming) {
    const vcd_test::Vcd vcd = read(GetParam().run);
    ASSERT_TRUE(vcd.ok) << vcd.error;
    struct Rule {
        const char* name;
        std::int64_t min_ns;
        int broken = 0;
        std::int64_t first_at = -1, first_gap = 0;
        void check(std::int64_t gap, std::int64_t at) {
            if (gap >= min_ns) return;
            if (broken++ == 0) first_at = at, first_gap = gap;
        }
    };
    Rule setup{"tCSSU", 60}, hold{"tCSHLD", 65}, high{"tCSHIGH", 100}, clock_high{"tSCLHIGH", 25},
        clock_low{"tSCLLOW", 25}, period{"1/fSCL", 50}, data_setup{"tSISU", 10}, data_hold{"tSIHLD", 40};
    constexpr std::int64_t kNever = std::numeric_limits<std::int64_t>::min() / 2;
    bool cs_low = !vcd.initial.at("CS");
    std::int64_t cs_fell = kNever, cs_rose = kNever, rose = kNever, fell = kNever, mosi_changed = kNever;
    bool first_rise = true;
    int rises = 0;
    for (const vcd_test::Change& c : vcd.changes) {
        const std::int64_t t = c.time;
        if (c.signal == "CS") {
            if (!c.level) {
                if (cs_rose != kNever) high.check(t - cs_rose, t);
                cs_fell = t;
                first_rise = true;
            } else {
                if (!first_rise) hold.check(t - fell, t);
                cs_rose = t;
            }
            cs_low = !c.level;
        } else if (c.signal == "SCLK" && cs_low) {
            if (c.level) {
                ++rises;
                if (first_rise) {
                    setup.check(t - cs_fell, t);
                } else {
                    clock_low.check(t - fell, t);
                    period.check(t - rose, t);
                }
                data_setup.check(t - mosi_changed, t);
                first_rise = false;
                rose = t;
            } else {
                clock_high.check(t - rose, t);
                fell = t;
            }
        } else if (c.signal == "MOSI" && cs_low) {
            if (!first_rise) data_hold.check(t - rose, t);
            mosi_changed = t;
        }
    }
    ASSERT_GT(rises, 8000);
    for (const Rule* rule : {&setup, &hold, &high, &clock_high, &clock_low, &period, &data_setup, &data_hold})
        EXPECT_EQ(rule->broken, 0) << rule->name << " (at least " << rule->min_ns << " ns) broken " << rule->broken
                                   << " times, first at " << rule->first_at << " ns: " << rule->first_gap << " ns";
}

INSTANTIATE_TEST_SUITE_P(Runs, TraceOfRun,
                         testing::Values(TraceCase{"lgpio_trace", "lgpio"}, TraceCase{"wiringpi_trace", "wiringpi"}),
                         [](const testing::TestParamInfo<TraceCase>& info) { return std::string(info.param.run); });

}  // namespace
