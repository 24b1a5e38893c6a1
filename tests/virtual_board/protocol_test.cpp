// The protocol checks: each kind of violation, where it is found, and what
// happens to the offending byte.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "board_link.h"

namespace {

using vboard_test::fresh_board;
using vboard_test::LgpioLink;

// Picks the violation texts out of the kept trace in the order the board recorded them. It needs
// the trace in memory (keep_events left on): with it off, events() is empty and the list would
// look like a run without violations.
std::vector<std::string> violations() {
    std::vector<std::string> out;
    for (const auto& e : vboard::events())
        if (e.kind == vboard::EventKind::Violation) out.push_back(e.text);
    return out;
}

// One row of the table below: a byte stream played into a freshly reset board, and the complete
// list of violations it must leave.
struct ViolationCase {
    // Becomes the end of the test's name through the generator that closes the table, so it must
    // be unique and hold only characters googletest accepts in a test name.
    const char* name;
    std::function<void(LgpioLink&)> stream;
    // Compared whole and in order, so an extra, missing or swapped violation fails the case; empty
    // means that the stream must pass without complaint.
    std::vector<std::string> expected;

    // googletest finds this friend by argument-dependent lookup and uses it to print the
    // parameter, which otherwise would appear as a dump of raw bytes.
    friend void PrintTo(const ViolationCase& c, std::ostream* os) {
        *os << c.name << ", expecting " << testing::PrintToString(c.expected);
    }
};

class Violations : public testing::TestWithParam<ViolationCase> {};

TEST_P(Violations, AreRecordedWithTheirText) {
    auto link = fresh_board();
    GetParam().stream(link);
    // finish() prints the run's summary on stderr; it is captured and dropped, as these cases look
    // only at the trace.
    testing::internal::CaptureStderr();
    vboard::finish();  // finds a count left open at the end
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(violations(), GetParam().expected);
    // The board's own counter works without a kept trace too, so it is checked against the list
    // separately.
    EXPECT_EQ(vboard::violation_count(), static_cast<int>(GetParam().expected.size()));
}

INSTANTIATE_TEST_SUITE_P(
    Streams, Violations,
    testing::Values(ViolationCase{"CleanCycle",
                                  [](LgpioLink& l) {
                                      l.reset_pulse();
                                      l.wait_busy();
                                      l.cmd(0x12);
                                      l.wait_busy();
                                      l.cmd(0x01, {0xF9, 0x00, 0x00});
                                      l.address(0x03, 0, 15, 0, 249, 0, 0);
                                      l.cmd(0x24, {1, 2, 3});
                                      // A RAM write takes any number of data bytes: three after
                                      // 0x24 and none after 0x26 both pass.
                                      l.cmd(0x26);
                                      l.refresh(0xF7);
                                      l.cmd(0x10, {0x01});
                                  },
                                  {}},
                    ViolationCase{"WhileResetLow",
                                  [](LgpioLink& l) {
                                      // The reset line stays low to the end, so each byte is
                                      // reported by itself. The dropped 0x11 opens no count, and
                                      // finish() adds nothing.
                                      l.set_reset(0);
                                      l.cmd(0x11, {0x03});
                                  },
                                  {"cmd 11 while reset low", "data 03 while reset low"}},
                    ViolationCase{"WhileAsleep",
                                  [](LgpioLink& l) {
                                      l.cmd(0x10, {0x01});
                                      l.cmd(0x11, {0x03});
                                  },
                                  {"cmd 11 while asleep", "data 03 while asleep"}},
                    ViolationCase{"WhileBusy",
                                  [](LgpioLink& l) {
                                      // No wait_busy() follows, so the panel is still busy with
                                      // 0x12 when the next two bytes arrive.
                                      l.cmd(0x12);
                                      l.cmd(0x11, {0x03});
                                  },
                                  {"cmd 11 while busy", "data 03 while busy"}},
                    ViolationCase{
                        "DataWithNoCommand", [](LgpioLink& l) { l.data({0x05}); }, {"data 05 with no command"}},
                    ViolationCase{"TooFewDataBytes",
                                  [](LgpioLink& l) {
                                      l.cmd(0x44, {0x00});
                                      // The next command closes the count of the one before: 0x44
                                      // is judged here, with one byte of two. 0x4E has its single
                                      // byte and adds nothing.
                                      l.cmd(0x4E, {0x00});
                                  },
                                  {"cmd 44 had 1 data bytes, expects 2"}},
                    ViolationCase{"TooManyDataBytes",
                                  [](LgpioLink& l) {
                                      l.cmd(0x11, {0x03, 0x03});
                                      l.cmd(0x4E, {0x00});
                                  },
                                  {"cmd 11 had 2 data bytes, expects 1"}},
                    ViolationCase{"DataAfterACommandWithout",
                                  [](LgpioLink& l) {
                                      l.cmd(0x22, {0xB1});
                                      l.cmd(0x20);
                                      // The wait keeps the late byte from being reported as sent
                                      // while busy; it still belongs to 0x20, the last command.
                                      l.wait_busy();
                                      l.data({0x00});
                                      l.cmd(0x4E, {0x00});
                                  },
                                  {"cmd 20 had 1 data bytes, expects 0"}},
                    ViolationCase{"WrongCountFoundAtTheEnd",
                                  [](LgpioLink& l) {
                                      // No command or reset follows, so only finish() in the test
                                      // body can find the missing two bytes.
                                      l.cmd(0x45, {0x00, 0x00});
                                  },
                                  {"cmd 45 had 2 data bytes, expects 4"}},
                    // A reset pulse ends the command: its count is checked, and data after
                    // the pulse belongs to no command.
                    ViolationCase{"WrongCountFoundAtAResetPulse",
                                  [](LgpioLink& l) {
                                      l.cmd(0x01, {0xF9});
                                      l.reset_pulse();
                                      l.data({0x00});
                                  },
                                  {"cmd 01 had 1 data bytes, expects 3", "data 00 with no command"}},
                    // Its data bytes are taken without complaint: their count is unknown.
                    ViolationCase{"NotInTheCommandTable",
                                  [](LgpioLink& l) {
                                      l.cmd(0x99, {0x01, 0x02});
                                      l.cmd(0x11, {0x03});
                                  },
                                  {"cmd 99 is not in the datasheet's command table"}},
                    // Commands the model does not model are still counted.
                    ViolationCase{"NotModelledCommandsCounted",
                                  [](LgpioLink& l) {
                                      // Four bytes here and none after 0x7F are the right counts.
                                      // 0x03 has one too many, found when 0x7F arrives; 0x04 has
                                      // one too few, found by finish().
                                      l.cmd(0x0C, {0x8B, 0x9C, 0x96, 0x0F});
                                      l.cmd(0x03, {0x17, 0x00});
                                      l.cmd(0x7F);
                                      l.cmd(0x04, {0x41, 0xA8});
                                  },
                                  {"cmd 03 had 2 data bytes, expects 1", "cmd 04 had 2 data bytes, expects 3"}},
                    // Columns: 00h..15h in 6-bit fields.
                    ViolationCase{"ColumnsOutsideTheRam",
                                  [](LgpioLink& l) {
                                      l.cmd(0x44, {0x00, 0x30});
                                      l.cmd(0x4E, {0x3F});
                                      // 0x15 (21) is the last column accepted, so this pair is
                                      // silent, while 0x30 (48) and 0x3F (63) above are reported.
                                      l.cmd(0x44, {0x00, 0x15});
                                      l.cmd(0x4E, {0x15});
                                  },
                                  {"cmd 44 column 30 outside the RAM's columns 00..15",
                                   "cmd 4E column 3F outside the RAM's columns 00..15"}},
                    ViolationCase{"DeepSleepModeNotInTheTable",
                                  [](LgpioLink& l) {
                                      // The count is right, one byte, so the value alone is at
                                      // fault.
                                      l.cmd(0x10, {0x02});
                                  },
                                  {"cmd 10 value 02 is not in the datasheet's table"}},
                    // "User should not interrupt this operation."
                    ViolationCase{"ResetPulseDuringARefresh",
                                  [](LgpioLink& l) {
                                      // Sent by hand because the link's refresh() also waits for
                                      // busy to end, and the pulse would then come too late to
                                      // interrupt anything.
                                      l.cmd(0x22, {0xF7});
                                      l.cmd(0x20);
                                      l.reset_pulse();
                                  },
                                  {"reset pulse while busy with cmd 20: the refresh is cut short"}},
                    // Chip select 1 is not the panel's.
                    ViolationCase{"LostOnTheOtherChipSelect",
                                  [](LgpioLink& l) {
                                      // The second argument is the chip select channel; the panel
                                      // listens on channel 0, so its own select stays high during
                                      // this write.
                                      const int spi1 = lgSpiOpen(0, 1, 8000000, 0);
                                      const char byte = 0x12;
                                      lgGpioWrite(l.chip, 25, 0);
                                      lgSpiWrite(spi1, &byte, 1);
                                  },
                                  {"byte 12 lost: chip select high"}}),
    [](const testing::TestParamInfo<ViolationCase>& info) { return std::string(info.param.name); });

// The same loss through the wiringPi calls, with the select line driven as an ordinary output.
TEST(ChipSelectByHand, HighLosesTheByteAndLowLetsItThrough) {
    vboard::reset({});
    wiringPiSetup();
    // wiringPi's own numbering: 6 is GPIO 25, the data/command line, and 10 is GPIO 8, chip select
    // 0.
    pinMode(6, OUTPUT);
    digitalWrite(6, 0);
    pinMode(10, OUTPUT);
    wiringPiSPISetup(0, 8000000);
    unsigned char byte = 0x12;
    digitalWrite(10, 1);
    wiringPiSPIDataRW(0, &byte, 1);
    // wiringPiSPIDataRW overwrites its buffer with the bytes read back, so the value is set anew.
    // A different one also shows which transfer got through.
    byte = 0x3C;
    digitalWrite(10, 0);
    wiringPiSPIDataRW(0, &byte, 1);
    // Read without finish(), so a data count still open for 0x3C is not judged here.
    EXPECT_EQ(violations(), std::vector<std::string>{"byte 12 lost: chip select high"});
    std::vector<vboard::Event> bytes;
    for (const auto& e : vboard::events())
        if (e.kind == vboard::EventKind::Cmd || e.kind == vboard::EventKind::Data) bytes.push_back(e);
    // The lost byte leaves no Cmd or Data event at all; the one that arrives is a command because
    // pin 6 is low.
    EXPECT_EQ(bytes, (std::vector<vboard::Event>{{vboard::EventKind::Cmd, 0x3C, ""}}));
}

TEST(OffendingBytes, AreIgnoredInResetAndAsleepButTakenWhileBusy) {
    auto link = fresh_board();
    link.address(0x03, 0, 15, 0, 249, 0, 0);
    // Opens a RAM write at column 0, so that 0xAA would land there if it were taken.
    link.cmd(0x24);
    link.set_reset(0);
    link.data({0xAA});  // in reset: dropped, and the pulse ends the 0x24
    link.set_reset(1);
    // Goes to column 0, which shows that the dropped byte did not move the counter either.
    link.cmd(0x24, {0xBB});
    link.cmd(0x12);       // the counters back at 0
    link.cmd(0x4E, {1});  // busy: taken
    // Lands in column 1 only if the 0x4E and its byte were taken while busy; otherwise it would
    // overwrite 0xBB in column 0.
    link.cmd(0x24, {0xCC});
    link.wait_busy();
    link.cmd(0x10, {0x01});
    link.cmd(0x24, {0xDD});  // asleep: dropped
    // 0x12 set the counters back but left the RAM's contents, so 0xBB is still there.
    EXPECT_EQ(vboard::ram24()[0], 0xBB);
    EXPECT_EQ(vboard::ram24()[1], 0xCC);
    // The counter stood at column 2 after 0xCC, so 0xDD would show here had the sleeping panel
    // taken it.
    EXPECT_EQ(vboard::ram24()[2], 0x00);
}

}  // namespace
