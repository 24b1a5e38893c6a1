// Full-frame transfers: the row shift repack on its own, and the streams of
// EPD_Display, EPD_WhiteScreen_ALL(_Fast) and EPD_SetRAMValue_BaseMap.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "driver_fixture.h"
#include "row_shift_repack.h"

namespace {

using epd_test::Stream;
using Row = std::array<std::uint8_t, 16>;
using Frame = std::array<std::uint8_t, 4000>;

// One input row with the bytes expected from both repacks. The first form moves the row right by
// six bits, filling with ones: 0xC3, 0x5A becomes 0xFC | 3 = 0xFF, then (0xC3 << 2 & 0xFF) | 1 =
// 0x0D. The low six bits of the last input byte fall off the end. The second form is the
// complement of the first, so 0x0D becomes 0xF2.
struct WorkedRow {
    Row input;
    Row to_ram24;  // as the first image
    Row to_ram26;  // as the second image
};

// Ordered so that, repeated as the rows of a frame, a row ending in 0x00
// precedes one whose first output byte would change if bits came across from
// the previous row.
const std::array<WorkedRow, 3> kWorkedRows = {{
    {{0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
     {0xFC, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
     {0x03, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
    {{0xC3, 0x5A, 0x0F, 0xF0, 0x00, 0xFF, 0x81, 0x7E, 0x01, 0x80, 0x33, 0xCC, 0x55, 0xAA, 0x12, 0xFC},
     {0xFF, 0x0D, 0x68, 0x3F, 0xC0, 0x03, 0xFE, 0x05, 0xF8, 0x06, 0x00, 0xCF, 0x31, 0x56, 0xA8, 0x4B},
     {0x00, 0xF2, 0x97, 0xC0, 0x3F, 0xFC, 0x01, 0xFA, 0x07, 0xF9, 0xFF, 0x30, 0xCE, 0xA9, 0x57, 0xB4}},
    {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
     {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
     {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
}};

// Checks the repack functions without the board, which tells a wrong shift apart from a wrong
// transfer when the stream tests below fail too.
TEST(RowShiftRepack, WorkedRowsForBothRams) {
    for (std::size_t w = 0; w < kWorkedRows.size(); ++w) {
        const WorkedRow& worked = kWorkedRows[w];
        for (std::size_t j = 0; j < 16; ++j) {
            SCOPED_TRACE("worked row " + std::to_string(w) + ", output byte " + std::to_string(j));
            EXPECT_EQ(row_shift_repack(worked.input, j), worked.to_ram24[j]);
            EXPECT_EQ(row_shift_repack_inverted(worked.input, j), worked.to_ram26[j]);
        }
    }
}

// Frame row r is worked row (r + shift) % 3.
Frame frame_of_worked_rows(std::size_t shift) {
    // 250 rows of 16 bytes fill all 4000 bytes. With shift 1, row 0 is worked row 1 and row 2
    // wraps round to worked row 0.
    Frame frame{};
    for (std::size_t r = 0; r < 250; ++r) {
        const Row& row = kWorkedRows[(r + shift) % 3].input;
        std::copy(row.begin(), row.end(), frame.begin() + static_cast<std::ptrdiff_t>(16 * r));
    }
    return frame;
}

// A RAM command followed by what the panel must receive for that frame.
Stream repacked_load(std::uint8_t ram_command, std::size_t shift, Row WorkedRow::*sent) {
    // The expected bytes come from the table and not from the repack functions, so an error there
    // cannot hide itself. The member pointer picks the plain or the inverted column, and shift
    // must equal the one the frame was built with.
    Stream stream;
    stream.cmd(ram_command);
    for (std::size_t r = 0; r < 250; ++r) {
        stream.data(kWorkedRows[(r + shift) % 3].*sent);
    }
    return stream;
}

// The control byte is the one part that varies between the refreshes expected here; the busy wait
// belongs to the sequence.
Stream refresh(std::uint8_t control) { return Stream{}.cmd(0x22, {control}).cmd(0x20).busy(); }

const Frame kFirst = frame_of_worked_rows(0);
// Starts one worked row later than kFirst, so the two differ in every row and a call that mixed up
// its images would fail.
const Frame kSecond = frame_of_worked_rows(1);

TEST_F(DriverTest, WhiteScreenAllAndItsFastFormDifferOnlyInTheControlByte) {
    const struct {
        const char* name;
        void (*call)(const std::uint8_t*, const std::uint8_t*);
        std::uint8_t control;
    } cases[] = {{"WhiteScreen_ALL", EPD_WhiteScreen_ALL, 0xF7},
                 {"WhiteScreen_ALL_Fast", EPD_WhiteScreen_ALL_Fast, 0xC7}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Without a new mark the second case would also see the events of the first.
        mark();
        c.call(kFirst.data(), kSecond.data());
        const Stream expected = repacked_load(0x24, 0, &WorkedRow::to_ram24)
                                    .then(repacked_load(0x26, 1, &WorkedRow::to_ram26))
                                    .then(refresh(c.control));
        EXPECT_TRUE(epd_test::SameEvents(sent(), expected.events()));
    }
}

TEST_F(DriverTest, BaseMapLoadsThe26RamTwiceAndEndsWithoutRefresh) {
    EPD_SetRAMValue_BaseMap(kFirst.data(), kSecond.data());
    // The extra busy() expects a second wait after the one in refresh(). The last load sends the
    // first image again, this time to 0x26 and in its plain, not inverted, form.
    const Stream expected = repacked_load(0x24, 0, &WorkedRow::to_ram24)
                                .then(repacked_load(0x26, 1, &WorkedRow::to_ram26))
                                .then(refresh(0xF4))
                                .busy()
                                .then(repacked_load(0x26, 0, &WorkedRow::to_ram24));
    EXPECT_TRUE(epd_test::SameEvents(sent(), expected.events()));
    // Looks at the board's memory instead of the stream: the last load must have replaced the
    // inverted second image, leaving both RAMs equal.
    EXPECT_EQ(vboard::ram24(), vboard::ram26());
}

TEST_F(DriverTest, DisplaySendsTheBlackPlaneAsItIsAndTheRedPlaneInverted) {
    EPD_Display(kFirst.data(), kSecond.data());
    Frame inverted_second{};
    for (std::size_t i = 0; i < inverted_second.size(); ++i) {
        // The operand of ~ is promoted to int, so the cast keeps the low byte: 0xC3 gives 0x3C.
        inverted_second[i] = static_cast<std::uint8_t>(~kSecond[i]);
    }
    // Both planes go out unshifted, byte for byte, unlike in the repacking transfers.
    const Stream expected = Stream{}.cmd(0x24).data(kFirst).cmd(0x26).data(inverted_second).then(refresh(0xF7));
    EXPECT_TRUE(epd_test::SameEvents(sent(), expected.events()));
}

TEST_F(DriverTest, DisplayOfWhitePlanesSendsWhatWhiteScreenWhiteSends) {
    Frame white{};
    white.fill(0xFF);
    EPD_Display(white.data(), white.data());
    // Must be read before the next mark(), since sent() reports from the latest mark on.
    const auto displayed = sent();
    mark();
    EPD_WhiteScreen_White();
    EXPECT_TRUE(epd_test::SameEvents(displayed, sent()));
}

// The low six bits of each row's last byte lie past the panel's 122 pixels:
// the repacking transfers drop them, EPD_Display passes them on (one byte per
// row in each of the two RAM loads).
TEST_F(DriverTest, PaddingBitsReachThePanelOnlyThroughDisplay) {
    Frame padded = kFirst;
    for (std::size_t r = 0; r < 250; ++r) {
        // 122 pixels are 15 full bytes and two bits, so 0x3F covers just the padding. XOR changes
        // the byte whatever it held: 0x00 becomes 0x3F and 0xFC becomes 0xC3.
        padded[16 * r + 15] ^= 0x3F;
    }
    const struct {
        const char* name;
        void (*call)(const std::uint8_t*, const std::uint8_t*);
        std::size_t bytes_changed;
    } cases[] = {{"WhiteScreen_ALL", EPD_WhiteScreen_ALL, 0},
                 {"WhiteScreen_ALL_Fast", EPD_WhiteScreen_ALL_Fast, 0},
                 {"SetRAMValue_BaseMap", EPD_SetRAMValue_BaseMap, 0},
                 {"Display", EPD_Display, 2 * 250}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        mark();
        c.call(kFirst.data(), kFirst.data());
        const auto plain = sent();
        mark();
        c.call(padded.data(), padded.data());
        const auto with_padding = sent();
        // Has to be an ASSERT, because the loop below uses one index for both streams and would
        // run past the end of a shorter one.
        ASSERT_EQ(with_padding.size(), plain.size());
        std::size_t changed = 0;
        for (std::size_t i = 0; i < plain.size(); ++i) {
            changed += with_padding[i] == plain[i] ? 0 : 1;
        }
        // For EPD_Display this is 500: one changed byte for each of the 250 rows, in both RAM
        // loads.
        EXPECT_EQ(changed, c.bytes_changed);
    }
}

}  // namespace
