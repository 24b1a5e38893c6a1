// A small program on the board: it brings the panel up, shows a full-frame
// picture through the row-shift repack, lays it as a base map, rewrites one
// window with a partial refresh and sleeps, once over each stand-in library.
// The wire.log text, both RAMs and both PNGs must come out as expected, and
// the same from both libraries.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <sstream>
#include <string>

#include "board_link.h"
#include "case_names.h"
#include "expected_stream.h"
#include "outputs/glass_png.h"
#include "test_files.h"

namespace {

using vboard::Glass;
using vboard::Ink;
using vboard::kGlassHeight;
using vboard::kGlassWidth;

using Frame = std::array<std::uint8_t, 4000>;
using WindowImage = std::array<std::uint8_t, 256>;  // 32 rows of 8 bytes

// Ink (bit clear) at picture column p, line q: a diagonal stripe pattern and
// a block at the top left, so any mirror or shift shows.
bool picture_ink(int p, int q) { return (p + 2 * q) % 11 == 0 || (p < 20 && q < 6); }
bool window_ink(int p, int q) { return (3 * p + q) % 7 == 0 || q < 3; }

Frame picture_frame() {
    Frame frame;
    frame.fill(0xFF);
    for (int p = 0; p < kGlassWidth; ++p)
        for (int q = 0; q < kGlassHeight; ++q)
            if (picture_ink(p, q)) frame[16 * p + q / 8] &= static_cast<std::uint8_t>(~(0x80 >> (q % 8)));
    return frame;
}

WindowImage window_image() {
    WindowImage image;
    image.fill(0xFF);
    for (int p = 0; p < 32; ++p)
        for (int q = 0; q < 64; ++q)
            if (window_ink(p, q)) image[8 * p + q / 8] &= static_cast<std::uint8_t>(~(0x80 >> (q % 8)));
    return image;
}

// The row-shift repack of one frame row: six 1 bits in front, the last six dropped.
std::array<std::uint8_t, 16> repack(const std::uint8_t* in) {
    std::array<std::uint8_t, 16> out{};
    out[0] = static_cast<std::uint8_t>(0xFC | in[0] >> 6);
    for (int j = 1; j < 16; ++j) out[j] = static_cast<std::uint8_t>(in[j - 1] << 2 | in[j] >> 6);
    return out;
}

constexpr int kWindowRow = 187;  // the window's row counter (glass x of its column 0)
constexpr int kWindowCol = 10;   // its first byte column (glass y 34 for its line 0)

// The program, over any link; `log` collects the expected wire.log lines of
// what it sends.
void run_program(vboard_test::Link& link, std::ostringstream& log) {
    const auto cmd = [&](std::uint8_t c, std::initializer_list<std::uint8_t> data = {}) {
        link.cmd(c, data);
        log << vboard::log_line({vboard::EventKind::Cmd, c, ""}) << '\n';
        for (std::uint8_t d : data) log << vboard::log_line({vboard::EventKind::Data, d, ""}) << '\n';
    };
    const auto data = [&](std::uint8_t d) {
        link.data({d});
        log << vboard::log_line({vboard::EventKind::Data, d, ""}) << '\n';
    };
    const auto busy = [&] {
        ASSERT_GT(link.wait_busy(), 0);
        log << "busy\n";
    };
    const Frame frame = picture_frame();

    link.open();
    log << "reset 0\n";  // the reset line becomes an output at 0
    link.reset_pulse();
    log << "reset 0\nreset 1\n";
    busy();
    cmd(0x12);
    busy();
    cmd(0x01, {0xF9, 0x00, 0x00});
    cmd(0x11, {0x02});
    cmd(0x44, {0x0F, 0x00});
    cmd(0x45, {0x00, 0x00, 0xF9, 0x00});
    cmd(0x4E, {0x0F});
    cmd(0x4F, {0x00, 0x00});
    cmd(0x24);
    for (int row = 0; row < 250; ++row)
        for (std::uint8_t b : repack(&frame[16 * row])) data(b);
    cmd(0x26);
    for (int i = 0; i < 4000; ++i) data(0x00);  // no red
    cmd(0x22, {0xF7});
    cmd(0x20);
    log << "refresh F7 refresh-001.png\n";
    busy();
    cmd(0x26);  // the base map for the partial refresh
    for (int row = 0; row < 250; ++row)
        for (std::uint8_t b : repack(&frame[16 * row])) data(b);

    link.reset_pulse();
    log << "reset 0\nreset 1\n";
    cmd(0x3C, {0x80});
    cmd(0x44, {kWindowCol, kWindowCol - 7});
    cmd(0x45, {249 - (kWindowRow), 0xF9, 249 - (kWindowRow + 32), 0xF9});
    cmd(0x4E, {kWindowCol});
    cmd(0x4F, {kWindowRow, 0x00});
    cmd(0x24);
    for (std::uint8_t b : window_image()) data(b);
    cmd(0x22, {0xFF});
    cmd(0x20);
    log << "refresh FF refresh-002.png\n";
    // The window's 0xF9 high bytes count as 1: rows 318..286, past the RAM;
    // the counter at row 187 lies outside them; the scan direction and the
    // gate count come from before the reset pulse.
    log << "note cmd 45 row window 318..286 goes beyond RAM row 295 and has high-byte bits that must be 0 (bit "
           "0 taken alone, assumed) (once)\n"
           "note registers of cmd 01 11 set before a reset pulse and relied on after it (kept, assumed) (2 times)\n"
           "note cmd 24 writes from a counter outside its window (row 187 outside 318..286); it steps until it "
           "meets the window's end (assumed) (once)\n";
    busy();
    cmd(0x10, {0x01});
    log << "end refreshes=2 violations=0 notes=3 asleep=yes glass=mixed\n";
}

Glass expected_picture() {
    Glass glass{};
    for (int y = 0; y < kGlassHeight; ++y)
        for (int x = 0; x < kGlassWidth; ++x) glass[y * kGlassWidth + x] = picture_ink(x, y) ? Ink::Black : Ink::White;
    return glass;
}

Glass expected_with_window() {
    Glass glass = expected_picture();
    for (int p = 0; p < 32; ++p)
        for (int q = 0; q < 64; ++q)
            glass[(34 + q) * kGlassWidth + kWindowRow + p] = window_ink(p, q) ? Ink::Black : Ink::White;
    return glass;
}

// The picture in the RAM, with or without the window over it.
vboard::Ram expected_ram(bool with_window) {
    const Frame frame = picture_frame();
    const WindowImage image = window_image();
    vboard::Ram ram{};
    for (int row = 0; row < 250; ++row) {
        const auto out = repack(&frame[16 * row]);
        for (int j = 0; j < 16; ++j) ram[16 * row + 15 - j] = out[j];  // columns count down from 15
    }
    if (with_window)
        for (int p = 0; p < 32; ++p)
            for (int k = 0; k < 8; ++k) ram[16 * (kWindowRow + p) + kWindowCol - k] = image[8 * p + k];
    return ram;
}

class StreamProgram : public testing::TestWithParam<const char*> {};

TEST_P(StreamProgram, GivesTheExpectedLogRamsAndPictures) {
    const std::string library = GetParam();
    const std::string dir = epd_test::fresh_dir("vboard_program_" + library);
    vboard::Options options;
    options.out_dir = dir;
    vboard::reset(options);
    std::unique_ptr<vboard_test::Link> link;
    if (library == "lgpio")
        link = std::make_unique<vboard_test::LgpioLink>();
    else
        link = std::make_unique<vboard_test::WiringPiLink>();
    std::ostringstream expected_log;
    run_program(*link, expected_log);
    testing::internal::CaptureStderr();
    vboard::finish();
    testing::internal::GetCapturedStderr();

    // Some 12000 lines: compared line by line, so a failure shows only the first difference.
    const std::string log = epd_test::read_file(dir + "/wire.log");
    EXPECT_TRUE(epd_test::SameLines(epd_test::split_lines(log), epd_test::split_lines(expected_log.str())));
    EXPECT_EQ(log.size(), expected_log.str().size());  // with the lines equal: no line end missing or extra
    EXPECT_EQ(vboard::ram24(), expected_ram(true));
    EXPECT_EQ(vboard::ram26(), expected_ram(false));  // the window went to 0x24 only

    Glass first{}, second{};
    ASSERT_TRUE(vboard::read_glass_png(dir + "/refresh-001.png", first));
    ASSERT_TRUE(vboard::read_glass_png(dir + "/refresh-002.png", second));
    EXPECT_EQ(first, expected_picture());
    EXPECT_EQ(second, expected_with_window());
}

INSTANTIATE_TEST_SUITE_P(Libraries, StreamProgram, testing::Values("lgpio", "wiringpi"), epd_test::string_case_name);

}  // namespace
