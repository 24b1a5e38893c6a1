// The panel model on its own, with no board, no files and no clock: what it
// reports to its observer, in order, for a few streams of bytes. This test
// links the model library alone, so the model cannot reach anything else.
#include <gtest/gtest.h>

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

INSTANTIATE_TEST_SUITE_P(Streams, Reports,
                         testing::Values(ReportCase{"RefreshAfterItsBytes",
                                                    kPanel,
                                                    [](Bench& b) {
                                                        b.cmd(0x22, {0xF7});
                                                        b.cmd(0x20);
                                                    },
                                                    {"cmd 22", "data F7", "cmd 20", "refresh F7"}},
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
                                         ReportCase{"ByteFirstThenItsViolation",
                                                    kPanel,
                                                    [](Bench& b) {
                                                        b.cmd(0x12);
                                                        b.cmd(0x3C, {0x05});
                                                    },
                                                    {"cmd 12", "cmd 3C", "violation cmd 3C while busy", "data 05",
                                                     "violation data 05 while busy"}},
                                         ReportCase{
                                             "CountLeftOpenIsFoundAtTheEnd",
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

}  // namespace
