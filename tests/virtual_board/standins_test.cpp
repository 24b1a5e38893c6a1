// The lgpio and wiringPi stand-ins: handles and their errors, line claims,
// pull levels, faults, spare wrappers, waits and the call record (the
// settings' parsing: settings_test.cpp).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "board_link.h"
#include "case_names.h"
#include "test_files.h"

namespace {

using vboard::EventKind;
using vboard_test::fresh_board;

// Each comparison adds 0 or 1, so the sum is the number of matching events since the last
// vboard::reset, which empties the list.
int count_events(EventKind kind) {
    int n = 0;
    for (const auto& e : vboard::events()) n += e.kind == kind;
    return n;
}

// One row of the error table. The call is stored as a function and not as a result, because it may
// run only after the test body has reset the board with this row's faults; handles opened while
// the table is built would belong to no run.
struct ErrorCase {
    const char* name;
    unsigned faults;
    std::function<int()> call;
    int expected;

    // GoogleTest finds this friend by argument lookup and prints a failing row through it. The
    // cast keeps just the low eight fault bits, shown as one hex byte.
    friend void PrintTo(const ErrorCase& c, std::ostream* os) {
        *os << c.name << " (faults " << epd_test::hex_byte(static_cast<std::uint8_t>(c.faults)) << ", expecting "
            << c.expected << ")";
    }
};

class Errors : public testing::TestWithParam<ErrorCase> {};

// The reset comes before the call, so each row starts with its own faults and no handles left from
// the row before. Rows that need an open handle open it inside their own call.
TEST_P(Errors, AreTheNegativeCodes) {
    vboard::Options options;
    options.faults = GetParam().faults;
    vboard::reset(options);
    EXPECT_EQ(GetParam().call(), GetParam().expected);
}

// The code expected for any handle that is not open, whether it was never opened, is negative or
// has been closed. The chip, SPI, serial and PWM calls in the table all share it.
constexpr int kNotOpen = -5;

INSTANTIATE_TEST_SUITE_P(
    Calls, Errors,
    testing::Values(ErrorCase{"ChipOpenFault0", vboard::kFaultChipOpen, [] { return lgGpiochipOpen(0); }, -78},
                    ErrorCase{"ChipOpenFault4", vboard::kFaultChipOpen, [] { return lgGpiochipOpen(4); }, -78},
                    ErrorCase{"NoSuchChip", 0, [] { return lgGpiochipOpen(1); }, -78},
                    ErrorCase{"ChipDenied", vboard::kFaultChipDenied, [] { return lgGpiochipOpen(0); }, -78},
                    ErrorCase{"SpiDenied", vboard::kFaultSpiDenied, [] { return lgSpiOpen(0, 0, 8000000, 0); }, -28},
                    ErrorCase{"SpiOpenFault", vboard::kFaultSpiOpen, [] { return lgSpiOpen(0, 0, 8000000, 0); }, -28},
                    ErrorCase{"NoSuchSpiChannel", 0, [] { return lgSpiOpen(0, 2, 8000000, 0); }, -28},
                    ErrorCase{"SetupFault", vboard::kFaultSetup, [] { return wiringPiSetup(); }, -1},
                    ErrorCase{"ReadOnAHandleNeverOpened", 0, [] { return lgGpioRead(0, 24); }, kNotOpen},
                    ErrorCase{"WriteOnANegativeHandle", 0, [] { return lgGpioWrite(-78, 17, 1); }, kNotOpen},
                    ErrorCase{"ClaimOnAClosedChip", 0,
                              [] {
                                  // The handle is good until the close, so the -5 comes from the
                                  // close itself and not from a number that was never given out.
                                  const int chip = lgGpiochipOpen(0);
                                  lgGpiochipClose(chip);
                                  return lgGpioClaimOutput(chip, 0, 17, 0);
                              },
                              kNotOpen},
                    ErrorCase{"CloseTwice", 0,
                              [] {
                                  // Both closes get the same number: the first releases it, and
                                  // the second must then be refused like any other handle that is
                                  // not open.
                                  const int chip = lgGpiochipOpen(0);
                                  lgGpiochipClose(chip);
                                  return lgGpiochipClose(chip);
                              },
                              kNotOpen},
                    ErrorCase{"SpiWriteAfterClose", 0,
                              [] {
                                  const int spi = lgSpiOpen(0, 0, 8000000, 0);
                                  lgSpiClose(spi);
                                  // The value does not matter, since the handle is refused before
                                  // the byte could go anywhere.
                                  const char byte = 0;
                                  return lgSpiWrite(spi, &byte, 1);
                              },
                              kNotOpen},
                    ErrorCase{"SpiReadNotOpen", 0,
                              [] {
                                  // Handle 3 is not open in a run that has just been reset, so the
                                  // read must be refused; the content of b is never looked at.
                                  char b;
                                  return lgSpiRead(3, &b, 1);
                              },
                              kNotOpen},
                    ErrorCase{"SerialNotOpen", 0, [] { return lgSerialWriteByte(0, 1); }, kNotOpen},
                    ErrorCase{"PwmNotOpen", 0, [] { return lgTxPwm(0, 18, 1000.0f, 50.0f, 0, 0); }, kNotOpen},
                    ErrorCase{"WriteToAnUnclaimedLine", 0, [] { return lgGpioWrite(lgGpiochipOpen(0), 17, 1); }, -62},
                    ErrorCase{"WriteToAnInput", 0,
                              [] {
                                  // The line is claimed here, but as an input. Writing to it gives
                                  // the same -62 as writing to a line with no claim at all.
                                  const int chip = lgGpiochipOpen(0);
                                  lgGpioClaimInput(chip, 0, 17);
                                  return lgGpioWrite(chip, 17, 1);
                              },
                              -62},
                    ErrorCase{"SpiDataRWWithoutSetup", 0,
                              [] {
                                  // wiringPi works by channel and not by handle: without
                                  // wiringPiSPISetup for channel 0 the transfer returns -1, not
                                  // lgpio's -5.
                                  unsigned char b = 0;
                                  return wiringPiSPIDataRW(0, &b, 1);
                              },
                              -1}),
    [](const testing::TestParamInfo<ErrorCase>& info) { return std::string(info.param.name); });

// The board played (EPD_VIRTUAL_BOARD) has the chips it has: 0 on every
// board, 4 on a Pi 5 with its gpiochip4 link; another is refused as lgpio
// refuses a missing chip.
TEST(LgpioHandles, TheBoardsChipsDriveTheHeaderAndCloseReleasesTheLines) {
    // The pairs that must open. pi5 is listed twice because both of its chip numbers lead to the
    // same header lines.
    const struct {
        const char* board;
        int device;
    } chips[] = {{"pi4", 0}, {"pi5", 0}, {"pi5", 4}, {"pi5-no-chip4", 0}};
    for (const auto& [board, device] : chips) {
        // Set before the reset, so that the run starting there plays this board; the last
        // argument, 1, replaces the value from the previous round.
        setenv("EPD_VIRTUAL_BOARD", board, 1);
        vboard::reset({});
        const int chip = lgGpiochipOpen(device);
        ASSERT_GE(chip, 0) << board << " " << device;
        EXPECT_EQ(lgGpioClaimOutput(chip, 0, 17, 0), 0);
        EXPECT_EQ(lgGpioWrite(chip, 17, 1), 0);
        EXPECT_EQ(lgGpioRead(chip, 17), 1);
        EXPECT_EQ(lgGpiochipClose(chip), 0);
        const std::vector<vboard::Event> expected = {{EventKind::Reset, 0, ""}, {EventKind::Reset, 1, ""}};
        EXPECT_EQ(vboard::events(), expected) << device;
        // Released with the chip: a new handle has to claim it again.
        const int again = lgGpiochipOpen(device);
        EXPECT_EQ(lgGpioWrite(again, 17, 0), -62);
    }
    // The other half of the rule: chip 4 opens on a plain pi5 only, and chip 1 on none of these
    // boards.
    for (const char* board : {"pi4", "pi5-no-chip4", "pi5"}) {
        setenv("EPD_VIRTUAL_BOARD", board, 1);
        vboard::reset({});
        const int chip4 = lgGpiochipOpen(4);
        // A successful open gives a handle, which may be any number from 0 up, while a refused one
        // gives exactly -78.
        if (std::string_view(board) == "pi5") EXPECT_GE(chip4, 0);
        else EXPECT_EQ(chip4, -78) << board;
        EXPECT_EQ(lgGpiochipOpen(1), -78) << board;
    }
    // The environment belongs to the whole process, so a value left here would choose the board
    // for the tests that run after this one.
    unsetenv("EPD_VIRTUAL_BOARD");
}

// A reset starts a new run for the front doors too: their handles, claims and
// set-up from before are gone.
TEST(Reset, FrontDoorsForgetTheEarlierRun) {
    vboard::reset({});
    const int first = lgGpiochipOpen(0);
    const int second = lgGpiochipOpen(0);
    // The same device may be opened twice, and each open takes the next number. The claim below is
    // made on the second handle, which the new run has not given out when it is read after the
    // reset.
    ASSERT_EQ(second, first + 1);
    ASSERT_EQ(lgGpioClaimOutput(second, 0, 25, 1), 0);
    const int spi = lgSpiOpen(0, 0, 8000000, 0);
    ASSERT_EQ(wiringPiSetup(), 0);
    ASSERT_GE(wiringPiSPISetup(0, 8000000), 0);

    vboard::reset({});
    EXPECT_EQ(lgGpioRead(second, 25), -5);  // no such chip handle now
    EXPECT_EQ(lgGpiochipOpen(0), first);    // handles count from the start again
    EXPECT_EQ(lgGpioRead(first, 25), -62);  // the claim went with the run
    const char byte = 0x12;
    // The SPI number was valid before the reset; with the handle forgotten, the write is refused
    // and sends nothing.
    EXPECT_EQ(lgSpiWrite(spi, &byte, 1), -5);
    unsigned char buffer = 0x12;
    EXPECT_EQ(wiringPiSPIDataRW(0, &buffer, 1), -1);  // channel not set up in this run
    digitalWrite(6, 1);                               // pins unmapped until wiringPiSetup: nothing happens
    pinMode(6, OUTPUT);
    EXPECT_EQ(digitalRead(6), 0);
    // None of the calls since the second reset, whether refused, ignored or successful like the
    // chip open, may leave an event.
    EXPECT_TRUE(vboard::events().empty());
}

// One lgSpiWrite of three bytes must appear as three separate Data events, in order, with one time
// stored for each.
TEST(LgpioHandles, AMultiByteWriteIsOneTransferAtOneDataCommandLevel) {
    auto link = fresh_board();
    link.cmd(0x01);
    lgGpioWrite(link.chip, 25, 1);
    const char bytes[] = {0x01, 0x02, 0x03};
    EXPECT_EQ(lgSpiWrite(link.spi, bytes, 3), 3);
    // Only the last three events are compared, as bringing up the link and sending the command
    // have logged others before them.
    const std::vector<vboard::Event> tail(vboard::events().end() - 3, vboard::events().end());
    EXPECT_EQ(tail, (std::vector<vboard::Event>{
                        {EventKind::Data, 1, ""}, {EventKind::Data, 2, ""}, {EventKind::Data, 3, ""}}));
    EXPECT_EQ(vboard::event_times().size(), vboard::events().size());  // one time each, every byte of the write too
    EXPECT_EQ(vboard::violation_count(), 0);
}

// spidev takes at most its buffer (bufsiz) in one message and lgpio at most
// 65,536 bytes a write: a longer write, or none, gives lgpio's error and
// reaches nothing; the board's bufsiz is what /sys/module/spidev/parameters
// shows the program.
TEST(LgpioHandles, AWriteLongerThanSpidevsBufferIsRefusedWhole) {
    struct Case {
        const char* bufsiz;  // EPD_VIRTUAL_SPI_BUFSIZ, nullptr for none
        int count;
        int expected;
        const char* shown;  // the bufsiz file's text
    };
    // A count of 0 or above 65,536 gives -43; one within that range but above the buffer gives
    // -48. The 65,537 row breaks both limits and expects -43, so lgpio's own range check comes
    // first. A bufsiz of "0" counts as unset: 4,097 bytes are refused and the file shows 4096.
    const Case cases[] = {{nullptr, 4096, 4096, "4096\n"},  {nullptr, 4097, -48, "4096\n"},
                          {nullptr, 0, -43, "4096\n"},      {nullptr, 65537, -43, "4096\n"},
                          {"100", 100, 100, "100\n"},       {"100", 101, -48, "100\n"},
                          {"65536", 65536, 65536, "65536\n"}, {"0", 4097, -48, "4096\n"}};
    // As long as the largest count in the table, so every row can pass its count with this one
    // buffer.
    const std::vector<char> bytes(65537, 0x11);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.bufsiz ? c.bufsiz : "default") + ", " + std::to_string(c.count) + " bytes");
        if (c.bufsiz)
            setenv("EPD_VIRTUAL_SPI_BUFSIZ", c.bufsiz, 1);
        else
            unsetenv("EPD_VIRTUAL_SPI_BUFSIZ");
        // The board is started after the variable has been set, so each row runs with its own
        // buffer size.
        auto link = fresh_board();
        link.cmd(0x24);
        lgGpioWrite(link.chip, 25, 1);
        // Taken after the set-up and the command, so the difference below counts the events of
        // this one write.
        const std::size_t before = vboard::events().size();
        EXPECT_EQ(lgSpiWrite(link.spi, bytes.data(), c.count), c.expected);
        // All or nothing: 100 bytes with a buffer of 100 add 100 events, while 101 bytes add none,
        // not the first 100.
        EXPECT_EQ(vboard::events().size() - before, c.expected > 0 ? static_cast<std::size_t>(c.count) : 0u);
        // Opened by its system path with plain stdio, just as a program would look the limit up;
        // the text has to follow the setting of each row.
        std::FILE* file = std::fopen("/sys/module/spidev/parameters/bufsiz", "r");
        ASSERT_NE(file, nullptr);
        // Zero-filled, and read with one byte less than its size, so the text is terminated
        // whatever the file holds.
        char text[16] = {};
        EXPECT_GT(std::fread(text, 1, sizeof text - 1, file), 0u);
        std::fclose(file);
        EXPECT_STREQ(text, c.shown);
    }
    unsetenv("EPD_VIRTUAL_SPI_BUFSIZ");
}

// D/C is a line of its own, written between transfers: a transfer cannot
// change it half-way, so every byte of one is judged at the level the line
// had when it began. A write that a program meant as a command and its data,
// sent with D/C low, reaches the panel as commands only.
TEST(LgpioHandles, EveryByteOfAWriteIsJudgedAtTheDataCommandLevelItBeganWith) {
    auto link = fresh_board();
    // D/C is put low explicitly and stays there for the whole transfer, so the level does not
    // depend on what the set-up left behind.
    lgGpioWrite(link.chip, 25, 0);
    const std::size_t before = vboard::events().size();
    const char bytes[] = {0x4E, 0x0F};
    EXPECT_EQ(lgSpiWrite(link.spi, bytes, 2), 2);
    std::vector<vboard::Event> bytes_seen;
    // Keeps just the command and data bytes logged since the count was taken, so events of other
    // kinds cannot disturb the comparison.
    for (std::size_t i = before; i < vboard::events().size(); ++i)
        if (vboard::events()[i].kind == EventKind::Cmd || vboard::events()[i].kind == EventKind::Data)
            bytes_seen.push_back(vboard::events()[i]);
    EXPECT_EQ(bytes_seen, (std::vector<vboard::Event>{{EventKind::Cmd, 0x4E, ""}, {EventKind::Cmd, 0x0F, ""}}));
}

// One way of setting the busy line's pull, through either library, with the level that must then
// be read when no panel drives the line.
struct PullCase {
    const char* name;
    std::function<int()> read_busy;  // sets the line up and reads it once
    int expected;

    friend void PrintTo(const PullCase& c, std::ostream* os) { *os << c.name << ", expecting " << c.expected; }
};

class NoPanelPull : public testing::TestWithParam<PullCase> {};

TEST_P(NoPanelPull, BusyReadsThePullLevel) {
    vboard::Options options;
    options.faults = vboard::kFaultNoPanel;
    vboard::reset(options);
    // The lgpio rows use the literal handle 0, so the first open after the reset has to return
    // exactly that; the assertion stops the test otherwise.
    ASSERT_EQ(lgGpiochipOpen(0), 0);
    // The wiringPi rows need the pins mapped first, as pinMode and digitalRead do nothing useful
    // before this. Both libraries are set up for every row, so one body serves all four.
    ASSERT_EQ(wiringPiSetup(), 0);
    // Each round sets the line up again and reads it, so the level must hold over repeated claims
    // and not only for the first read.
    for (int read = 0; read < 5; ++read) EXPECT_EQ(GetParam().read_busy(), GetParam().expected) << read;
}

INSTANTIATE_TEST_SUITE_P(Lines, NoPanelPull,
                         testing::Values(PullCase{"LgpioPullUp",
                                                  [] {
                                                      lgGpioClaimInput(0, LG_SET_PULL_UP, 24);
                                                      return lgGpioRead(0, 24);
                                                  },
                                                  1},
                                         PullCase{"LgpioPullDown",
                                                  [] {
                                                      lgGpioClaimInput(0, LG_SET_PULL_DOWN, 24);
                                                      return lgGpioRead(0, 24);
                                                  },
                                                  0},
                                         PullCase{"WiringPiPullDown",
                                                  [] {
                                                      // wiringPi's pin 5 is the header line that lgpio
                                                      // calls 24, so these rows test the same busy line
                                                      // through the other library.
                                                      pinMode(5, INPUT);
                                                      pullUpDnControl(5, PUD_DOWN);
                                                      return digitalRead(5);
                                                  },
                                                  0},
                                         PullCase{"WiringPiPullUp",
                                                  [] {
                                                      pinMode(5, INPUT);
                                                      pullUpDnControl(5, PUD_UP);
                                                      return digitalRead(5);
                                                  },
                                                  1}),
                         [](const testing::TestParamInfo<PullCase>& info) { return std::string(info.param.name); });

// What goes over the wire and what the panel does are kept apart: without a panel the command
// bytes are still logged, but the RAM, the refresh count and the violation count stay as they
// were.
TEST(Faults, NoPanelCarriesTheBytesButNothingAnswers) {
    vboard::Options options;
    options.faults = vboard::kFaultNoPanel;
    auto link = fresh_board(options);
    link.data({0x05});  // would be a violation with a panel
    link.address(0x03, 0, 15, 0, 249, 0, 0);
    link.cmd(0x24, {0x12});
    link.refresh(0xF7);
    // The 0x12 sent after command 0x24 must not land, so the RAM still equals a value-initialised
    // one.
    EXPECT_EQ(vboard::ram24(), vboard::Ram{});
    EXPECT_EQ(vboard::refresh_count(), 0);
    EXPECT_EQ(vboard::violation_count(), 0);
    EXPECT_EQ(count_events(EventKind::Cmd), 8);
    EXPECT_EQ(link.read_busy(), 1);  // the pull-up
}

// A wait that gives up returns -1. Pulsing the reset line must not free the busy line either, and
// as neither wait ends, no Busy event is logged.
TEST(Faults, StuckBusyNeverFalls) {
    vboard::Options options;
    options.faults = vboard::kFaultStuckBusy;
    auto link = fresh_board(options);
    EXPECT_EQ(link.wait_busy(), -1);
    link.reset_pulse();
    EXPECT_EQ(link.wait_busy(), -1);
    EXPECT_EQ(count_events(EventKind::Busy), 0);
}

// Pin 0 is the reset line, and with a working set-up making it an output is enough to log a Reset
// event. No event, and a read of 0 after writing 1, show that the calls reached no line.
TEST(Faults, FailedSetupLeavesThePinsUnmapped) {
    vboard::Options options;
    options.faults = vboard::kFaultSetup;
    vboard::reset(options);
    ASSERT_EQ(wiringPiSetup(), -1);
    pinMode(0, OUTPUT);
    digitalWrite(0, 1);
    EXPECT_EQ(digitalRead(0), 0);
    EXPECT_EQ(count_events(EventKind::Reset), 0);
}

// A line that another program holds is busy to every claim, and stays
// undriven; the lines beside it claim as always.
TEST(LineUsed, ClaimsOfItAreBusyAndLeaveItAlone) {
    vboard::Options options;
    options.faults = vboard::kFaultLineUsed;
    options.used_lines = {{25, "other-program"}};
    vboard::reset(options);
    const int chip = lgGpiochipOpen(0);
    constexpr int kBusy = -79;
    EXPECT_EQ(lgGpioClaimOutput(chip, 0, 25, 1), kBusy);
    EXPECT_EQ(lgGpioClaimInput(chip, LG_SET_PULL_UP, 25), kBusy);
    // The refused claims leave this program with no claim on the line, so using it gives -62, the
    // code for an unclaimed line, and not the busy code again.
    EXPECT_EQ(lgGpioWrite(chip, 25, 1), -62);
    EXPECT_EQ(lgGpioRead(chip, 25), -62);
    EXPECT_EQ(lgGpioClaimOutput(chip, 0, 17, 0), 0);
}

TEST(WiringPi, SpiTransferIsFullDuplexAndReceivesZeros) {
    vboard_test::WiringPiLink link;
    vboard::reset({});
    // Opened after the reset, because a reset forgets wiringPi's pin and channel set-up.
    link.open();
    unsigned char buffer[3] = {0xAA, 0xBB, 0xCC};
    // The call sends from the buffer and receives into it, and returns the byte count. The three
    // values are therefore replaced by the zeros received, and a caller that wants to send them
    // again needs its own copy.
    EXPECT_EQ(wiringPiSPIDataRW(0, buffer, 3), 3);
    EXPECT_EQ(buffer[0], 0);
    EXPECT_EQ(buffer[1], 0);
    EXPECT_EQ(buffer[2], 0);
}

TEST(WiringPi, WriteBeforeOutputIsDrivenWhenThePinBecomesOne) {
    vboard::reset({});
    wiringPiSetup();
    digitalWrite(0, 1);  // latched only
    EXPECT_EQ(count_events(EventKind::Reset), 0);
    pinMode(0, OUTPUT);
    // The latched 1 is the first level driven, so there is a single event and no Reset 0 ahead of
    // it. Without the earlier write the line would start at 0.
    EXPECT_EQ(vboard::events(), (std::vector<vboard::Event>{{EventKind::Reset, 1, ""}}));
    EXPECT_EQ(digitalRead(0), 1);
}

// These calls have no panel behind them. They must still return believable results and appear in
// the call record, while the event list stays empty.
TEST(SpareWrappers, OpenHandlesAndReadNothing) {
    vboard::Options options;
    options.record_calls = true;
    vboard::reset(options);
    const int serial = lgSerialOpen("/dev/ttyS0", 115200, 0);
    EXPECT_GE(serial, 0);
    EXPECT_EQ(lgSerialWriteByte(serial, 0x41), 0);
    EXPECT_EQ(lgSerialReadByte(serial), 0);
    char buffer[4] = {1, 2, 3, 4};
    // The serial calls report 0 here, unlike the SPI read below, which returns its byte count and
    // fills that many bytes with zeros.
    EXPECT_EQ(lgSerialWrite(serial, buffer, 4), 0);
    EXPECT_EQ(lgSerialRead(serial, buffer, 4), 0);
    EXPECT_GE(lgI2cOpen(1, 0x3C, 0), 0);
    const int spi = lgSpiOpen(0, 0, 8000000, 0);
    EXPECT_EQ(lgSpiRead(spi, buffer, 2), 2);
    EXPECT_EQ(buffer[0], 0);
    EXPECT_EQ(buffer[1], 0);
    const int chip = lgGpiochipOpen(0);
    EXPECT_EQ(lgTxPwm(chip, 18, 1000.0f, 50.0f, 0, 0), 0);
    EXPECT_TRUE(vboard::events().empty());  // nothing reached the panel
    // Numbers are recorded in decimal, so 0x41 appears as 65 and 0x3C as 60. Buffers are left out
    // and only their length is kept. The serial, SPI and chip handles are each 0, as every kind
    // counts separately.
    const std::vector<std::string> expected = {
        "lgSerialOpen(\"/dev/ttyS0\", 115200, 0)",
        "lgSerialWriteByte(0, 65)",
        "lgSerialReadByte(0)",
        "lgSerialWrite(0, 4)",
        "lgSerialRead(0, 4)",
        "lgI2cOpen(1, 60, 0)",
        "lgSpiOpen(0, 0, 8000000, 0)",
        "lgSpiRead(0, 2)",
        "lgGpiochipOpen(0)",
        "lgTxPwm(0, 18, 1000, 50, 0, 0)",
    };
    EXPECT_EQ(vboard::api_calls(), expected);
}

TEST(CallRecord, HoldsEveryCallWithItsArgumentsOnlyWhenAsked) {
    // The same calls are made twice, first with recording off and then with it on, so the options
    // alone explain the difference.
    const auto run = [] {
        vboard_test::WiringPiLink link;
        link.open();
        link.cmd(0x3C, {0x05});
        link.read_busy();
        lguSleep(0.0);
    };
    vboard::reset({});
    run();
    EXPECT_TRUE(vboard::api_calls().empty());

    const std::string file = epd_test::tmp_dir() + "vboard_calls.txt";
    vboard::Options options;
    options.record_calls = true;
    options.calls_file = file;
    vboard::reset(options);
    run();
    // After the set-up calls, the command byte and its data byte each take five calls: pin 10
    // high, pin 10 low, pin 6 at 0 for a command or 1 for data, a one-byte transfer, pin 10 high.
    // The record gives the channel and count of a transfer but not its bytes, so 0x3C and 0x05 do
    // not appear.
    const std::vector<std::string> expected = {
        "wiringPiSetup()",
        "pinMode(10, 1)",
        "pinMode(0, 1)",
        "pinMode(6, 1)",
        "pinMode(5, 0)",
        "pullUpDnControl(5, 1)",
        "wiringPiSPISetup(0, 8000000)",
        "digitalWrite(10, 1)",
        "digitalWrite(10, 0)",
        "digitalWrite(6, 0)",
        "wiringPiSPIDataRW(0, 1)",
        "digitalWrite(10, 1)",
        "digitalWrite(10, 1)",
        "digitalWrite(10, 0)",
        "digitalWrite(6, 1)",
        "wiringPiSPIDataRW(0, 1)",
        "digitalWrite(10, 1)",
        "digitalRead(5)",
        "lguSleep(0)",
    };
    EXPECT_EQ(vboard::api_calls(), expected);
    // finish() writes to stderr, which is captured to keep it out of the test's output. The calls
    // file is read only after finish() has returned.
    testing::internal::CaptureStderr();
    vboard::finish();
    testing::internal::GetCapturedStderr();
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    // The file holds one call to a line, in the same order and wording as the list in memory.
    EXPECT_EQ(lines, expected);
}

TEST(Waits, SleepsReallySleepAndLguSleepIsLoggedInMilliseconds) {
    vboard::Options options;
    options.record_calls = true;
    vboard::reset(options);
    const auto start = std::chrono::steady_clock::now();
    // 0.0104 s is 10.4 ms, logged as a Sleep event of 10 whole milliseconds, while the call record
    // keeps the argument as given.
    lguSleep(0.0104);
    delay(15);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    // 10.4 ms and 15 ms make 25.4 ms, just over the bound. There is no upper limit, because a
    // sleep may last longer than asked on a busy machine.
    EXPECT_GE(elapsed, std::chrono::milliseconds(25));
    // Only lguSleep leaves an event; delay shows up in the call record alone.
    EXPECT_EQ(vboard::events(), (std::vector<vboard::Event>{{EventKind::Sleep, 10, ""}}));
    EXPECT_EQ(vboard::api_calls(), (std::vector<std::string>{"lguSleep(0.0104)", "delay(15)"}));
}

}  // namespace
