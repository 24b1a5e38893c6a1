// The Value Change Dump of the panel's lines: what a logic analyser on SCLK,
// MOSI, CS, DC, RST and BUSY would have seen, read back and decoded.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "board_link.h"
#include "outputs/vcd_writer.h"
#include "test_files.h"
#include "vcd_reader.h"

namespace {

using vcd_test::Byte;
using vcd_test::Change;

enum class LinkKind { Lgpio, WiringPi };
void PrintTo(LinkKind kind, std::ostream* os) { *os << (kind == LinkKind::Lgpio ? "lgpio" : "wiringpi"); }

std::unique_ptr<vboard_test::Link> make_link(LinkKind kind) {
    if (kind == LinkKind::Lgpio) return std::make_unique<vboard_test::LgpioLink>();
    return std::make_unique<vboard_test::WiringPiLink>();
}

std::string vcd_path(const std::string& name) { return epd_test::tmp_dir() + "vboard_" + name + ".vcd"; }

// A fresh board tracing into `path`, with the link set up and reset released.
std::unique_ptr<vboard_test::Link> traced_board(LinkKind kind, const std::string& path, unsigned faults = 0,
                                                bool keep_events = true) {
    vboard::Options options;
    options.vcd_file = path;
    options.faults = faults;
    options.keep_events = keep_events;
    vboard::reset(options);
    auto link = make_link(kind);
    link->open();
    link->set_reset(1);
    return link;
}

vcd_test::Vcd finish_and_read(const std::string& path) {
    testing::internal::CaptureStderr();
    vboard::finish();
    testing::internal::GetCapturedStderr();
    vcd_test::Vcd vcd = vcd_test::read_vcd(path);
    EXPECT_TRUE(vcd.ok) << vcd.error;
    EXPECT_TRUE(vcd.times_increase);
    return vcd;
}

std::vector<bool> levels(const std::vector<Change>& changes) {
    std::vector<bool> out;
    for (const Change& c : changes) out.push_back(c.level);
    return out;
}

std::vector<std::int64_t> times(const std::vector<Change>& changes, bool level) {
    std::vector<std::int64_t> out;
    for (const Change& c : changes)
        if (c.level == level) out.push_back(c.time);
    return out;
}

// cmd/data events of the board's trace as decoded bytes.
std::vector<Byte> logged_bytes() {
    std::vector<Byte> out;
    for (const vboard::Event& e : vboard::events())
        if (e.kind == vboard::EventKind::Cmd || e.kind == vboard::EventKind::Data)
            out.push_back({static_cast<std::uint8_t>(e.value), e.kind == vboard::EventKind::Data, 0});
    return out;
}

class VcdOnBothLinks : public testing::TestWithParam<LinkKind> {};

TEST_P(VcdOnBothLinks, AThreeByteStreamDecodesBack) {
    const std::string path = vcd_path(GetParam() == LinkKind::Lgpio ? "three_lgpio" : "three_wiringpi");
    auto link = traced_board(GetParam(), path);
    link->cmd(0x44, {0x00, 0x0F});
    const std::vector<Byte> logged = logged_bytes();
    const vcd_test::Vcd vcd = finish_and_read(path);

    EXPECT_EQ(vcd.timescale, "1 ns");
    for (const char* signal : {"SCLK", "MOSI", "CS", "DC", "RST", "BUSY"})
        EXPECT_EQ(vcd.initial.count(signal), 1u) << signal;
    const vcd_test::Spi spi = vcd_test::decode_spi(vcd);
    const std::vector<Byte> expected = {{0x44, false, 0}, {0x00, true, 0}, {0x0F, true, 0}};
    EXPECT_EQ(spi.bytes, expected);
    EXPECT_EQ(spi.bytes, logged);
    // Each byte is its own chip-select assertion.
    std::vector<int> frames;
    for (int bits : spi.bits_per_frame)
        if (bits > 0) frames.push_back(bits);
    EXPECT_EQ(frames, (std::vector<int>{8, 8, 8}));
    EXPECT_EQ(spi.bits_outside_frames, 0);
    // Reset: high (undriven) at the start, driven low at set-up, released.
    EXPECT_TRUE(vcd.initial.at("RST"));
    EXPECT_EQ(levels(vcd_test::edges_of(vcd, "RST")), (std::vector<bool>{false, true}));
}

TEST_P(VcdOnBothLinks, OneByteIsEightRisingEdges125nsApartInsideChipSelect) {
    const std::string path = vcd_path(GetParam() == LinkKind::Lgpio ? "byte_lgpio" : "byte_wiringpi");
    auto link = traced_board(GetParam(), path);
    link->cmd(0xA5);
    const vcd_test::Vcd vcd = finish_and_read(path);

    const auto sclk = vcd_test::edges_of(vcd, "SCLK");
    const std::vector<std::int64_t> rises = times(sclk, true), falls = times(sclk, false);
    ASSERT_EQ(rises.size(), 8u);
    ASSERT_EQ(falls.size(), 8u);
    for (std::size_t k = 1; k < 8; ++k) EXPECT_EQ(rises[k] - rises[k - 1], 125) << k;
    // SCLK idles low: it starts low and each rise is followed by its fall.
    EXPECT_FALSE(vcd.initial.at("SCLK"));
    for (std::size_t k = 0; k < 8; ++k) {
        EXPECT_LT(rises[k], falls[k]);
        if (k + 1 < 8) {
            EXPECT_LT(falls[k], rises[k + 1]);
        }
    }
    // CS is low from before the first rising edge to after the last falling edge.
    const auto cs = vcd_test::edges_of(vcd, "CS");
    std::int64_t cs_fall = -1, cs_rise = -1;
    for (const Change& c : cs) {
        if (!c.level && c.time < rises.front()) cs_fall = c.time;
        if (c.level && c.time > falls.back() && cs_rise < 0) cs_rise = c.time;
    }
    EXPECT_GE(cs_fall, 0);
    EXPECT_GT(cs_rise, falls.back());
    for (const Change& c : cs) EXPECT_FALSE(c.time >= rises.front() && c.time <= falls.back()) << c.time;
    // MOSI changes before the first rising edge or on a falling edge, never on a rising edge.
    for (const Change& m : vcd_test::edges_of(vcd, "MOSI")) {
        const bool on_fall = std::find(falls.begin(), falls.end(), m.time) != falls.end();
        EXPECT_TRUE(m.time < rises.front() || on_fall) << m.time;
    }
    const vcd_test::Spi spi = vcd_test::decode_spi(vcd);
    ASSERT_EQ(spi.bytes.size(), 1u);
    EXPECT_EQ(spi.bytes[0].value, 0xA5);
    EXPECT_FALSE(spi.bytes[0].dc);
}

// Spins for `ns` of the wall clock and returns how long it spun.
std::int64_t spin_ns(std::int64_t ns) {
    const auto begin = std::chrono::steady_clock::now();
    std::int64_t spun = 0;
    while (spun < ns)
        spun = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - begin).count();
    return spun;
}

// The demos' partial refresh: after a refresh's busy wait the windows go to
// the 0x26 RAM faster than the bus takes them, and the next reset pulse is a
// spin of tens of microseconds. The pulse and the pause after it keep at
// least the program's own length in the trace. Without the kept trace the
// board takes the bytes as fast as a program's run does.
TEST_P(VcdOnBothLinks, PausesAfterABurstOfBytesKeepTheirLength) {
    const std::string path = vcd_path(GetParam() == LinkKind::Lgpio ? "pulse_lgpio" : "pulse_wiringpi");
    auto link = traced_board(GetParam(), path, 0, false);
    link->cmd(0x12);
    link->wait_busy();
    link->refresh(0xFF);
    link->cmd(0x26);
    link->data_repeated(0x00, 2000);
    link->set_reset(0);
    const std::int64_t low = spin_ns(30'000);
    link->set_reset(1);
    const std::int64_t high = spin_ns(30'000);
    link->cmd(0x3C, {0x80});
    const vcd_test::Vcd vcd = finish_and_read(path);

    const auto rst = vcd_test::edges_of(vcd, "RST");
    ASSERT_EQ(levels(rst), (std::vector<bool>{false, true, false, true}));  // set-up, then the pulse
    EXPECT_GE(rst[3].time - rst[2].time, low);
    const auto cs_falls = times(vcd_test::edges_of(vcd, "CS"), false);
    const auto next = std::upper_bound(cs_falls.begin(), cs_falls.end(), rst[3].time);
    ASSERT_NE(next, cs_falls.end());
    EXPECT_GE(*next - rst[3].time, high);
}

INSTANTIATE_TEST_SUITE_P(Links, VcdOnBothLinks, testing::Values(LinkKind::Lgpio, LinkKind::WiringPi),
                         [](const testing::TestParamInfo<LinkKind>& info) {
                             return info.param == LinkKind::Lgpio ? "lgpio" : "wiringpi";
                         });

TEST(Vcd, BytesWrittenFasterThanTheBusTakesThemStayOneChipSelectEach) {
    const std::string path = vcd_path("burst");
    auto link = traced_board(LinkKind::Lgpio, path);
    link->cmd(0x24);
    link->data_repeated(0x5A, 300);
    const vcd_test::Vcd vcd = finish_and_read(path);
    const vcd_test::Spi spi = vcd_test::decode_spi(vcd);
    EXPECT_EQ(spi.bits_per_frame, std::vector<int>(301, 8));
    EXPECT_EQ(spi.bytes.size(), 301u);
}

TEST(Vcd, ALongTransferIsClockedWholeAndTheNextEventWaitsForItsEnd) {
    const std::string path = vcd_path("long");
    auto link = traced_board(LinkKind::Lgpio, path);
    auto& lgpio = static_cast<vboard_test::LgpioLink&>(*link);
    link->cmd(0x24);
    // 100 bytes in one write take 100 us on the bus, far longer than the
    // calls around them take the program.
    std::vector<char> bytes(100);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 37);
    lgGpioWrite(lgpio.chip, 25, 1);
    lgSpiWrite(lgpio.spi, bytes.data(), static_cast<int>(bytes.size()));
    lgGpioWrite(lgpio.chip, 25, 0);
    link->cmd(0x20);
    const vcd_test::Vcd vcd = finish_and_read(path);

    const vcd_test::Spi spi = vcd_test::decode_spi(vcd);
    EXPECT_EQ(spi.bits_per_frame, (std::vector<int>{8, 800, 8}));
    ASSERT_EQ(spi.bytes.size(), 102u);
    for (std::size_t i = 0; i < bytes.size(); ++i) EXPECT_EQ(spi.bytes[1 + i].value, std::uint8_t(i * 37)) << i;

    const auto sclk = vcd_test::edges_of(vcd, "SCLK");
    const std::vector<std::int64_t> rises = times(sclk, true), falls = times(sclk, false);
    ASSERT_EQ(rises.size(), 816u);
    for (std::size_t k = 9; k < 8 + 800; ++k) ASSERT_EQ(rises[k] - rises[k - 1], 125) << k;  // no gap between bytes
    // DC falls after the long frame's last falling edge and CS rise, before the next byte.
    const auto dc = vcd_test::edges_of(vcd, "DC");
    ASSERT_EQ(levels(dc), (std::vector<bool>{true, false}));
    const auto cs_rises = times(vcd_test::edges_of(vcd, "CS"), true);
    ASSERT_EQ(cs_rises.size(), 3u);
    EXPECT_GT(dc[1].time, falls[8 + 799]);
    EXPECT_GE(dc[1].time, cs_rises[1]);
    EXPECT_LT(dc[1].time, rises[8 + 800]);
}

// Whole transfers back to back, as libepaper sends them (a command byte, its
// data in one write, the next command at once): every chip-select assertion
// keeps the controller's write-mode minimums (SSD1680 datasheet, Table 12-1,
// P 42/46): CS low 60 ns before its first rising SCLK edge (tCSSU), low 65
// ns after its last falling edge (tCSHLD), high 100 ns between two (tCSHIGH);
// DC is still across each assertion, and the bytes decode back.
TEST(Vcd, BackToBackTransfersKeepTheChipSelectTimingsOfTable12_1) {
    const std::string path = vcd_path("back_to_back");
    auto link = traced_board(LinkKind::Lgpio, path);
    auto& lgpio = static_cast<vboard_test::LgpioLink&>(*link);
    const std::vector<char> ram(4000, 0x3C);
    const std::vector<char> window = {0x00, 0x00, static_cast<char>(0xF9), 0x00};
    const auto write = [&](int dc, const std::vector<char>& bytes) {
        lgGpioWrite(lgpio.chip, 25, dc);
        ASSERT_EQ(lgSpiWrite(lgpio.spi, bytes.data(), static_cast<int>(bytes.size())), static_cast<int>(bytes.size()));
    };
    write(0, {0x45});
    write(1, window);
    write(0, {0x24});
    write(1, ram);
    write(0, {0x22});
    write(0, {0x20});
    const vcd_test::Vcd vcd = finish_and_read(path);

    const vcd_test::Spi spi = vcd_test::decode_spi(vcd);
    EXPECT_EQ(spi.bits_per_frame, (std::vector<int>{8, 32, 8, 32000, 8, 8}));
    ASSERT_EQ(spi.bytes.size(), 4008u);
    for (std::size_t i = 6; i < 4006; ++i) ASSERT_EQ(spi.bytes[i].value, 0x3C) << i;
    EXPECT_EQ(spi.bytes[4006].value, 0x22);
    EXPECT_FALSE(spi.bytes[4007].dc);

    const std::vector<Change> cs = vcd_test::edges_of(vcd, "CS"), dc = vcd_test::edges_of(vcd, "DC");
    const auto sclk = vcd_test::edges_of(vcd, "SCLK");
    const std::vector<std::int64_t> rises = times(sclk, true), falls = times(sclk, false);
    const std::vector<std::int64_t> cs_falls = times(cs, false), cs_rises = times(cs, true);
    ASSERT_EQ(cs_falls.size(), 6u);
    ASSERT_EQ(cs_rises.size(), 6u);
    for (std::size_t f = 0; f < cs_falls.size(); ++f) {
        const auto first_rise = *std::lower_bound(rises.begin(), rises.end(), cs_falls[f]);
        const auto last_fall = *(std::lower_bound(falls.begin(), falls.end(), cs_rises[f]) - 1);
        EXPECT_GE(first_rise - cs_falls[f], 60) << "tCSSU, assertion " << f;
        EXPECT_GE(cs_rises[f] - last_fall, 65) << "tCSHLD, assertion " << f;
        if (f > 0) {
            EXPECT_GE(cs_falls[f] - cs_rises[f - 1], 100) << "tCSHIGH before assertion " << f;
        }
        for (const Change& d : dc) {
            EXPECT_FALSE(d.time > cs_falls[f] && d.time < cs_rises[f]) << "DC moved in assertion " << f;
        }
    }
}

TEST(Vcd, AGapInTheProgramIsTheSameGapInTheTrace) {
    const std::string path = vcd_path("gap");
    auto link = traced_board(LinkKind::Lgpio, path);
    link->cmd(0x12);
    lguSleep(0.02);
    link->cmd(0x12);
    const vcd_test::Vcd vcd = finish_and_read(path);
    const vcd_test::Spi spi = vcd_test::decode_spi(vcd);
    ASSERT_EQ(spi.bytes.size(), 2u);
    const std::int64_t gap = spi.bytes[1].last_rise - spi.bytes[0].last_rise;
    EXPECT_GE(gap, 20'000'000);
    EXPECT_LT(gap, 2'000'000'000);
}

// An event given before the end of the one before is placed after it, and
// every later event moves with it: the time between two events is never
// shorter in the trace than it was given, however far the bus runs behind.
TEST(VcdWriter, AnEventPlacedLateMovesTheOnesAfterItToo) {
    const std::string path = vcd_path("writer_lag");
    std::vector<std::uint8_t> bytes(100, 0x5A);
    {
        vboard::detail::VcdWriter writer;
        ASSERT_TRUE(writer.open(path, {}, "test"));
        writer.transfer(bytes, true, 0);  // on the wire until about 100 us
        for (int pulse = 0; pulse < 3; ++pulse) {
            const std::int64_t at = 1'000 + pulse * 60'000;
            writer.levels({.rst = false}, at);
            writer.levels({.rst = true}, at + 30'000);
        }
        writer.close();
    }
    const vcd_test::Vcd vcd = vcd_test::read_vcd(path);
    ASSERT_TRUE(vcd.ok) << vcd.error;
    const auto rst = vcd_test::edges_of(vcd, "RST");
    ASSERT_EQ(levels(rst), (std::vector<bool>{false, true, false, true, false, true}));
    const auto sclk_falls = times(vcd_test::edges_of(vcd, "SCLK"), false);
    EXPECT_GT(rst[0].time, sclk_falls.back());  // after the transfer
    for (std::size_t k = 1; k < rst.size(); ++k)
        EXPECT_EQ(rst[k].time - rst[k - 1].time, 30'000) << "edge " << k;
}

struct BusyCase {
    const char* name;
    LinkKind link;
    unsigned faults;
    bool initial;
    std::vector<bool> changes;  // BUSY levels after a 0x12 and a busy wait
    friend void PrintTo(const BusyCase& c, std::ostream* os) { *os << c.name; }
};

class VcdBusy : public testing::TestWithParam<BusyCase> {};

TEST_P(VcdBusy, IsThePanelsLevelOrThePullWithNoPanel) {
    const BusyCase& c = GetParam();
    const std::string path = vcd_path(std::string("busy_") + c.name);
    auto link = traced_board(c.link, path, c.faults);
    link->cmd(0x12);
    for (int i = 0; i < 5 && link->read_busy() != 0; ++i) {}
    const vcd_test::Vcd vcd = finish_and_read(path);
    EXPECT_EQ(vcd.initial.at("BUSY"), c.initial);
    const auto busy = vcd_test::edges_of(vcd, "BUSY");
    EXPECT_EQ(levels(busy), c.changes);
    if (c.faults == 0) {
        // The panel raises busy once the command byte is in, and lowers it later.
        const vcd_test::Spi spi = vcd_test::decode_spi(vcd);
        ASSERT_EQ(busy.size(), 2u);
        ASSERT_FALSE(spi.bytes.empty());
        EXPECT_GT(busy[0].time, spi.bytes.back().last_rise);
        EXPECT_GT(busy[1].time, busy[0].time);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, VcdBusy,
    testing::Values(BusyCase{"lgpio", LinkKind::Lgpio, 0, false, {true, false}},
                    BusyCase{"wiringpi", LinkKind::WiringPi, 0, false, {true, false}},
                    // lgpio claims busy with its pull-up: it reads 1 from the claim on.
                    BusyCase{"lgpio_no_panel", LinkKind::Lgpio, vboard::kFaultNoPanel, false, {true}},
                    // wiringPi's pull-down holds it at 0.
                    BusyCase{"wiringpi_no_panel", LinkKind::WiringPi, vboard::kFaultNoPanel, false, {}},
                    BusyCase{"stuck_busy", LinkKind::Lgpio, vboard::kFaultStuckBusy, true, {}}),
    [](const testing::TestParamInfo<BusyCase>& info) { return std::string(info.param.name); });

}  // namespace
