// Where RAM bytes land: scan directions, windows, counters outside their
// window, counters past the RAM, and the bit layout on the glass.
#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <vector>

#include "board_link.h"
#include "case_names.h"

namespace {

using vboard::Ink;
using vboard_test::fresh_board;

// One byte's expected landing place. byte_index counts the data bytes after 0x24 from 0, including
// those that fall outside the RAM. Such bytes get no Placement but still use up an index, so the
// indices in a case may jump.
struct Placement {
    int row, col, byte_index;
};

// One set of addressing registers, a byte count and the RAM picture it must leave. The register
// values are kept as raw bytes and sent unchanged, so a case can also use high bytes or counters
// that lie outside any sensible window.
struct AddressCase {
    const char* name;
    std::uint8_t scan;
    // In scan order, not sorted: a downward column scan has the larger column first, such as 15
    // and 0.
    std::uint8_t col_first, col_last;
    // First row, then last row, each low byte before high byte: {249, 0, 0, 0} runs from row 249
    // down to row 0.
    std::array<std::uint8_t, 4> row_window;  // 0x45 data as sent
    // The starting column, which may lie outside the window: ColumnWrapsPastZero starts at 1 with
    // a window of 3 to 14.
    std::uint8_t col;
    std::array<std::uint8_t, 2> row_counter;  // 0x4F data as sent
    int count;                                // bytes written after 0x24
    std::vector<Placement> expected;          // in write order; later writes win

    // googletest finds this friend by argument-dependent lookup and prints it for a failing case.
    // The int{...} casts are needed because a stream writes a std::uint8_t as a character, not as
    // a number.
    friend void PrintTo(const AddressCase& c, std::ostream* os) {
        using epd_test::hex_byte;
        *os << c.name << " (scan " << hex_byte(c.scan) << ", columns " << int{c.col_first} << ".." << int{c.col_last}
            << ", 0x45 " << hex_byte(c.row_window[0]) << ' ' << hex_byte(c.row_window[1]) << ' '
            << hex_byte(c.row_window[2]) << ' ' << hex_byte(c.row_window[3]) << ", column " << int{c.col} << ", 0x4F "
            << hex_byte(c.row_counter[0]) << ' ' << hex_byte(c.row_counter[1]) << ", " << c.count << " bytes)";
    }
};

// Byte i of a case's stream; never 0, so a placed byte differs from the fresh RAM.
std::uint8_t value_of(int i) { return static_cast<std::uint8_t>(i % 255 + 1); }

// The fixture holds no state of its own. The board is shared by the whole process, so each test
// body starts from fresh_board().
class Addressing : public testing::TestWithParam<AddressCase> {};

// Sets scan, windows and counters, streams the bytes one at a time, then compares the complete RAM
// with a picture built from the placements. A byte in a wrong place therefore fails twice over:
// its own cell is missing and another is no longer zero.
TEST_P(Addressing, PlacesEachByteAndNothingElse) {
    const AddressCase& c = GetParam();
    auto link = fresh_board();
    link.cmd(0x11, {c.scan});
    link.cmd(0x44, {c.col_first, c.col_last});
    link.cmd(0x45, {c.row_window[0], c.row_window[1], c.row_window[2], c.row_window[3]});
    link.cmd(0x4E, {c.col});
    link.cmd(0x4F, {c.row_counter[0], c.row_counter[1]});
    // Sent without data, this selects the RAM that the data bytes of the loop below go to.
    link.cmd(0x24);
    for (int i = 0; i < c.count; ++i) link.data({value_of(i)});

    // The braces zero the array, which matches the RAM of a fresh board; cells without a placement
    // must still be zero.
    vboard::Ram expected{};
    // A RAM row is 16 bytes. Placements are applied in write order, so a cell hit twice keeps the
    // later value: in SmallWindowWrapsToItsFirstRow, row 5 column 2 gets byte 0 (value 1) and then
    // byte 4 (value 5).
    for (const Placement& p : c.expected) expected[16 * p.row + p.col] = value_of(p.byte_index);
    EXPECT_EQ(vboard::ram24(), expected);
    // The stream went to 0x24 alone, so the other RAM must be untouched.
    EXPECT_EQ(vboard::ram26(), vboard::Ram{});
    // Counters outside their window and rows past the RAM must not be reported as violations
    // either.
    EXPECT_EQ(vboard::violation_count(), 0);
}

// Placements for n consecutive bytes within one row, with step +1 or -1 as the column direction.
// row_run(187, 10, -1, 8, 0) puts bytes 0 to 7 in columns 10 down to 3; the run for the next row
// has to go on from index 8.
std::vector<Placement> row_run(int row, int first_col, int step, int n, int first_index) {
    std::vector<Placement> out;
    for (int i = 0; i < n; ++i) out.push_back({row, first_col + step * i, first_index + i});
    return out;
}

// Takes a by value because it is extended and returned. The order a, then b, must stay the write
// order, since later placements win.
std::vector<Placement> join(std::vector<Placement> a, const std::vector<Placement>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// In the scan byte, bit 0 set means columns count up and bit 1 set means rows count up. The first
// four cases cover the four combinations with 18 bytes each: 16 fill one row and two spill over,
// which shows both the column's return and the direction of the row step.
INSTANTIATE_TEST_SUITE_P(Windows, Addressing,
                         testing::Values(AddressCase{"ColumnsUpRowsUp",
                                                     0x03,
                                                     0,
                                                     15,
                                                     {0, 0, 249, 0},
                                                     0,
                                                     {0, 0},
                                                     18,
                                                     join(row_run(0, 0, 1, 16, 0), row_run(1, 0, 1, 2, 16))},
                                         AddressCase{"ColumnsDownRowsUp",
                                                     0x02,
                                                     15,
                                                     0,
                                                     {0, 0, 249, 0},
                                                     15,
                                                     {0, 0},
                                                     18,
                                                     join(row_run(0, 15, -1, 16, 0), row_run(1, 15, -1, 2, 16))},
                                         AddressCase{"ColumnsUpRowsDown",
                                                     0x01,
                                                     0,
                                                     15,
                                                     {249, 0, 0, 0},
                                                     0,
                                                     {249, 0},
                                                     18,
                                                     join(row_run(249, 0, 1, 16, 0), row_run(248, 0, 1, 2, 16))},
                                         AddressCase{"ColumnsDownRowsDown",
                                                     0x00,
                                                     15,
                                                     0,
                                                     {249, 0, 0, 0},
                                                     15,
                                                     {249, 0},
                                                     18,
                                                     join(row_run(249, 15, -1, 16, 0), row_run(248, 15, -1, 2, 16))},
                                         // The row returns to the window's first row after its last one.
                                         AddressCase{"SmallWindowWrapsToItsFirstRow",
                                                     0x03,
                                                     2,
                                                     3,
                                                     {5, 0, 6, 0},
                                                     2,
                                                     {5, 0},
                                                     5,
                                                     {{5, 2, 0}, {5, 3, 1}, {6, 2, 2}, {6, 3, 3}, {5, 2, 4}}},
                                         // The partial-window stream: row window 62..30 (high bytes 0xF9), row
                                         // counter 187 counting up; it never meets the window's last row.
                                         AddressCase{"RowCounterOutsideItsWindow",
                                                     0x02,
                                                     10,
                                                     3,
                                                     {0x3E, 0xF9, 0x1E, 0xF9},
                                                     10,
                                                     {187, 0},
                                                     16,
                                                     join(row_run(187, 10, -1, 8, 0), row_run(188, 10, -1, 8, 8))},
                                         // Rows 250 and 251 lie beyond the RAM: those bytes are dropped, and the
                                         // counter still returns to 248 after the window's last row 251.
                                         AddressCase{"RowsBeyondTheRamDropBytes",
                                                     0x03,
                                                     0,
                                                     0,
                                                     {248, 0, 251, 0},
                                                     0,
                                                     {249, 0},
                                                     5,
                                                     {{249, 0, 0}, {248, 0, 3}, {249, 0, 4}}},
                                         // The 6-bit column counter counts down from 1 past 0 to 63 and on
                                         // down through the columns beyond the RAM (dropped) until 15 and the
                                         // window's last, 14.
                                         AddressCase{"ColumnWrapsPastZero",
                                                     0x02,
                                                     3,
                                                     14,
                                                     {0, 0, 249, 0},
                                                     1,
                                                     {0, 0},
                                                     53,
                                                     {{0, 1, 0}, {0, 0, 1}, {0, 15, 50}, {0, 14, 51}, {1, 3, 52}}},
                                         // The 9-bit row counter counts down from 1 past 0 to 511, drops rows
                                         // 511..250, and meets the RAM again at 249.
                                         AddressCase{
                                             "RowWrapsPastZero",
                                             0x01,
                                             0,
                                             0,
                                             {249, 0, 5, 0},
                                             0,
                                             {1, 0},
                                             266,
                                             {{1, 0, 0}, {0, 0, 1}, {249, 0, 264}, {248, 0, 265}}}),
                         [](const testing::TestParamInfo<AddressCase>& info) { return std::string(info.param.name); });

// Checks that neither switching RAMs nor a reset pulse moves the counters: nothing is addressed
// again after the first line, so each byte must take the next column. All bytes stay in row 0,
// where the RAM index equals the column.
TEST(Addressing, CountersCarryOnAcrossRamCommandsAndSurviveAReset) {
    auto link = fresh_board();
    link.address(0x03, 0, 15, 0, 249, 0, 0);
    link.cmd(0x24, {0x11, 0x22});
    link.cmd(0x26, {0x33});  // same counters: column 2
    link.reset_pulse();
    link.cmd(0x24, {0x44});  // registers survive the pulse: column 3
    EXPECT_EQ(vboard::ram24()[0], 0x11);
    EXPECT_EQ(vboard::ram24()[1], 0x22);
    EXPECT_EQ(vboard::ram26()[2], 0x33);
    EXPECT_EQ(vboard::ram24()[3], 0x44);
}

// One byte with a single clear bit, written at a given column and row, and the glass pixel it must
// turn black. An empty optional means the bit has no pixel.
struct BitCase {
    const char* name;
    std::uint8_t scan;
    std::uint8_t col;
    unsigned row;
    std::uint8_t byte;                         // one clear bit
    std::optional<std::pair<int, int>> black;  // glass (x, y) of that bit, if on the glass

    friend void PrintTo(const BitCase& c, std::ostream* os) {
        *os << c.name << " (scan " << epd_test::hex_byte(c.scan) << ", column " << int{c.col} << ", row " << c.row
            << ", byte " << epd_test::hex_byte(c.byte) << ", ";
        // Both branches also close the parenthesis opened before "scan".
        if (c.black)
            *os << "black at (" << c.black->first << ", " << c.black->second << "))";
        else
            *os << "off the glass)";
    }
};

class BitLayout : public testing::TestWithParam<BitCase> {};

// Fills the RAM with ones, overwrites one byte and refreshes, then collects every pixel that is
// not white. For UpMsb, 0x7F clears b = 0 in column 1, so X = 8 and the pixel is (5, 113);
// scanning down, the same byte gives X = 15 and (5, 106). In SourceBeyondTheGlass, 0xFD clears b =
// 6 in column 15, so X = 126, past the last visible source 121.
TEST_P(BitLayout, OneClearBitIsOneBlackPixel) {
    const BitCase& c = GetParam();
    auto link = fresh_board();
    link.address(0x03, 0, 15, 0, 249, 0, 0);  // 0xFF everywhere: the same in either column direction
    link.cmd(0x24);
    // 250 rows of 16 bytes. A fresh RAM is all zeros and a clear bit is black, so without this
    // fill the tested bit would not stand out.
    link.data_repeated(0xFF, 4000);
    // The windows stay ascending even for downward scans. That does not matter here, because the
    // counters alone place the single byte and nothing is written after it.
    link.address(c.scan, 0, 15, 0, 249, c.col, c.row);
    link.cmd(0x24, {c.byte});
    // Includes the busy wait, so the glass is read after the refresh.
    link.refresh(0xF7);

    std::vector<std::pair<int, int>> black;
    for (int y = 0; y < vboard::kGlassHeight; ++y)
        for (int x = 0; x < vboard::kGlassWidth; ++x)
            if (vboard_test::ink_at(x, y) != Ink::White) black.emplace_back(x, y);
    // With no expected pixel the list stays empty, and the whole glass must be white.
    std::vector<std::pair<int, int>> expected;
    if (c.black) expected.push_back(*c.black);
    EXPECT_EQ(black, expected);
}

// Columns up: bit b of column c is source X = 8c + b; down: X = 8c + 7 - b.
// The glass pixel is (row, 121 - X).
INSTANTIATE_TEST_SUITE_P(Bits, BitLayout,
                         testing::Values(BitCase{"UpMsb", 0x03, 1, 5, 0x7F, std::pair{5, 121 - 8}},
                                         BitCase{"UpLsb", 0x03, 1, 5, 0xFE, std::pair{5, 121 - 15}},
                                         BitCase{"DownMsb", 0x02, 1, 5, 0x7F, std::pair{5, 121 - 15}},
                                         BitCase{"DownLsb", 0x02, 1, 5, 0xFE, std::pair{5, 121 - 8}},
                                         BitCase{"LastSourceOnTheGlass", 0x01, 15, 249, 0xBF, std::pair{249, 0}},
                                         BitCase{"FirstSource", 0x00, 0, 0, 0xFE, std::pair{0, 121}},
                                         BitCase{"SourceBeyondTheGlass", 0x03, 15, 7, 0xFD, std::nullopt}),
                         [](const testing::TestParamInfo<BitCase>& info) { return std::string(info.param.name); });

}  // namespace
