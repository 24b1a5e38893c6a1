// The lgpio program: its fast white fill, and the lgpio link with its board
// module (calls, chip choice, failures).
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <ostream>
#include <string>
#include <vector>

#include "driver_fixture.h"
#include "played_board.h"
#include "kv_lgpio.h"

namespace {

using epd_test::Stream;

// The handle as it appears in a recorded call, so expected lines follow whatever number the
// virtual board gave out.
std::string h(std::int32_t handle) { return std::to_string(handle); }

// The whole stream is compared, so order counts: 0x26 is filled with 0x00 before the refresh and
// with 0xFF only after the busy wait. Each fill is 4000 bytes, which is 250 lines of 16 bytes, 122
// pixels being rounded up to whole bytes.
TEST_F(DriverTest, WhiteScreenWhiteFastRewritesThe26RamAfterItsRefresh) {
    EPD_WhiteScreen_White_Fast();
    const Stream expected = Stream{}
                                .cmd(0x3C, {0x05})
                                .cmd(0x24)
                                .data_repeated(0xFF, 4000)
                                .cmd(0x26)
                                .data_repeated(0x00, 4000)
                                .cmd(0x22, {0xC7})
                                .cmd(0x20)
                                .busy()
                                .cmd(0x26)
                                .data_repeated(0xFF, 4000);
    EXPECT_TRUE(epd_test::SameEvents(sent(), expected.events()));
}

// Tests of the link itself: unlike DriverTest it does not start the board in SetUp, so each test
// can first choose the played board and the faults.
class LgpioLink : public BoardTest {
  protected:
    // start() marks after set-up, so calls() leaves out the opening calls, while
    // vboard::api_calls() still has them.
    void start_recording(unsigned faults = 0) {
        vboard::Options options;
        options.record_calls = true;
        options.faults = faults;
        start(options);
    }
};

TEST_F(LgpioLink, SetUpClaimsTheLinesAndOpensSpi) {
    // Has to exist before EPD_GPIO_Init, which picks the chip by the board it finds.
    const PlayedBoard board(kPi4Board);
    vboard::Options options;
    options.record_calls = true;
    vboard::reset(options);
    const std::string output = epd_test::capture_stdout([] { EPD_GPIO_Init(); });
    EXPECT_EQ(output, "open pi gpiochip\nInit gpio for lgpio\r\n");
    // The expected lines are built from this handle, so a negative one would simply match itself;
    // the assertion rules that out.
    ASSERT_GE(Gpio_handle, 0);
    ASSERT_GE(SPI_handle, 0);
    EXPECT_TRUE(epd_test::SameLines(vboard::api_calls(), {
                                                             "lgGpiochipOpen(0)",
                                                             "lgGpioClaimOutput(" + h(Gpio_handle) + ", 0, 17, 0)",
                                                             "lgGpioClaimOutput(" + h(Gpio_handle) + ", 0, 25, 0)",
                                                             "lgGpioClaimInput(" + h(Gpio_handle) + ", 32, 24)",
                                                             "lgSpiOpen(0, 0, 8000000, 0)",
                                                         }));
}

TEST_F(LgpioLink, CommandAndDataBytesDifferOnlyInTheDataCommandLevel) {
    start_recording();
    EPD_RST_Write(1);  // the panel out of reset, so it takes the bytes
    const std::string g = h(Gpio_handle);
    const std::string s = h(SPI_handle);
    const struct {
        const char* name;
        void (*write)(std::uint8_t);
        const char* dc_level;
        vboard::Event (*event)(std::uint8_t);
    } cases[] = {{"command", Epaper_Write_Command, "0", epd_test::cmd_event},
                 {"data", Epaper_Write_Data, "1", epd_test::data_event}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new mark each round, so the data case is not compared with the command's calls as
        // well.
        mark();
        c.write(0x3C);
        // The recorded SPI call shows only the handle and the byte count; the value of the byte is
        // checked through the event below.
        EXPECT_TRUE(epd_test::SameLines(
            calls(), {"lgGpioWrite(" + g + ", 25, " + c.dc_level + ")", "lgSpiWrite(" + s + ", 1)"}));
        EXPECT_TRUE(epd_test::SameEvents(sent(), {c.event(0x3C)}));
    }
}

TEST_F(LgpioLink, ResetLineAndWaits) {
    start_recording();
    const std::string g = h(Gpio_handle);
    EPD_RST_Write(0);
    EPD_RST_Write(1);
    delay_xms(5);  // spin: no call, no event
    delay(0);
    delay(25);
    // Calls carry seconds and events milliseconds: delay(25) is lguSleep(0.025) and sleep(25). A
    // delay of 0 still makes its call.
    EXPECT_TRUE(epd_test::SameLines(
        calls(), {"lgGpioWrite(" + g + ", 17, 0)", "lgGpioWrite(" + g + ", 17, 1)", "lguSleep(0)", "lguSleep(0.025)"}));
    EXPECT_TRUE(epd_test::SameEvents(sent(), Stream{}.reset(0).reset(1).sleep(0).sleep(25).events()));
}

// Mode 1 claims an output and mode 0 an input. The return value is 0 for the other modes too, so
// only the recorded calls tell them apart; a different pin for each mode shows which one claimed.
TEST_F(LgpioLink, PinModesOtherThanZeroAndOneClaimNothing) {
    start_recording();
    const std::string g = h(Gpio_handle);
    EXPECT_EQ(Lgpio_set_pinmode(23, 1), 0);
    EXPECT_EQ(Lgpio_set_pinmode(22, 0), 0);
    EXPECT_EQ(Lgpio_set_pinmode(21, 2), 0);
    EXPECT_EQ(Lgpio_set_pinmode(20, -1), 0);
    EXPECT_TRUE(epd_test::SameLines(calls(),
                                    {"lgGpioClaimOutput(" + g + ", 0, 23, 0)", "lgGpioClaimInput(" + g + ", 32, 22)"}));
}

TEST_F(LgpioLink, UnexportClosesSpiThenTheChip) {
    start_recording();
    // Both handles are turned to text before the call, so the check does not depend on what
    // Gpio_unexport leaves in the globals.
    const std::string g = h(Gpio_handle);
    const std::string s = h(SPI_handle);
    Gpio_unexport();
    EXPECT_TRUE(epd_test::SameLines(calls(), {"lgSpiClose(" + s + ")", "lgGpiochipClose(" + g + ")"}));
}

TEST_F(LgpioLink, SpareWrappersPassTheirArguments) {
    start_recording();
    const std::string g = h(Gpio_handle);
    const std::string s = h(SPI_handle);
    LG_UART_Init("/dev/ttyS0", 115200);
    // Read only now, because LG_UART_Init is what sets it.
    const std::string u = h(UART_handle);
    LG_UART_writebyte(0x41);
    // The virtual board answers reads with 0, here and for SPI below.
    EXPECT_EQ(LG_UART_readbyte(), 0);
    char buffer[3] = {'a', 'b', 'c'};
    LG_UART_writebytes(buffer, 3);
    LG_UART_readbytes(buffer, 2);
    LG_I2C_Init(0x3C);
    LG_SPI_writebyte(0xA5);
    EXPECT_EQ(LG_SPI_readbyte(), 0x00);
    LG_SPI_write_bytes(buffer, 3);
    LG_PWM(18, 50.0f, 25.5f);
    EXPECT_GE(UART_handle, 0);
    EXPECT_GE(I2C_handle, 0);
    // Numbers are recorded in decimal, so 0x41 shows as 65 and 0x3C as 60. Block transfers show
    // their length only, so the contents of buffer do not matter.
    EXPECT_TRUE(epd_test::SameLines(calls(), {
                                                 "lgSerialOpen(\"/dev/ttyS0\", 115200, 0)",
                                                 "lgSerialWriteByte(" + u + ", 65)",
                                                 "lgSerialReadByte(" + u + ")",
                                                 "lgSerialWrite(" + u + ", 3)",
                                                 "lgSerialRead(" + u + ", 2)",
                                                 "lgI2cOpen(1, 60, 0)",
                                                 "lgSpiWrite(" + s + ", 1)",
                                                 "lgSpiRead(" + s + ", 1)",
                                                 "lgSpiWrite(" + s + ", 3)",
                                                 "lgTxPwm(" + g + ", 18, 50, 25.5, 0, 0)",
                                             }));
}

// Chip choice: any output of the "Pi 5" grep of the board's /proc/cpuinfo
// picks chip 4, none picks chip 0; there is no fall-back from one chip to the
// other, and a Pi 5 without the gpiochip4 link has no chip 4.
struct ChipCase {
    // Becomes the end of the test's name, so it must be unique and made of letters, digits or
    // underscores.
    std::string name;
    const char* board;
    // Fault bits for the virtual board; 0 lets the calls work as the played board allows.
    unsigned faults;
    std::string output;
    // What Lgpio_export returns: 0, or -1 when the chip did not open.
    int result;
    // The only call expected, which is how a second attempt on the other chip would be noticed.
    std::string open_call;
};

// GoogleTest finds this by the argument's type, so a failure prints the case's name instead of the
// bytes of the struct.
void PrintTo(const ChipCase& c, std::ostream* out) { *out << c.name; }

class ChipChoice : public BoardTest, public testing::WithParamInterface<ChipCase> {};

TEST_P(ChipChoice, OpensTheChipOfTheBoard) {
    const ChipCase& c = GetParam();
    const PlayedBoard board(c.board);
    vboard::Options options;
    options.record_calls = true;
    options.faults = c.faults;
    vboard::reset(options);
    int result = 0;
    // Calls Lgpio_export alone, so neither claims nor the SPI opening get into the recording.
    const std::string output = epd_test::capture_stdout([&] { result = Lgpio_export(); });
    EXPECT_EQ(output, c.output);
    EXPECT_EQ(result, c.result);
    // The global handle and the result must agree: negative together or not at all.
    EXPECT_EQ(Gpio_handle < 0, c.result < 0);
    EXPECT_TRUE(epd_test::SameLines(vboard::api_calls(), {c.open_call}));
}

// The prefix LgpioLink lets one test filter pick these together with the plain link tests.
// Pi5NoChip4 sets no fault bit, so its failure comes from the played board, not from the virtual
// one.
INSTANTIATE_TEST_SUITE_P(LgpioLink, ChipChoice,
                         testing::Values(ChipCase{"Pi5", kPi5Board, 0, "open pi 5 gpiochip\n", 0, "lgGpiochipOpen(4)"},
                                         ChipCase{"Pi4", kPi4Board, 0, "open pi gpiochip\n", 0, "lgGpiochipOpen(0)"},
                                         ChipCase{"Pi5ChipFails", kPi5Board, vboard::kFaultChipOpen,
                                                  "gpiochip4 open failed\n", -1, "lgGpiochipOpen(4)"},
                                         ChipCase{"Pi5NoChip4", "pi5-no-chip4", 0, "gpiochip4 open failed\n", -1,
                                                  "lgGpiochipOpen(4)"},
                                         ChipCase{"Pi4ChipFails", kPi4Board, vboard::kFaultChipOpen,
                                                  "gpiochip0 open failed\n", -1, "lgGpiochipOpen(0)"}),
                         [](const testing::TestParamInfo<ChipCase>& info) { return info.param.name; });

// Without a chip set-up still claims (on the failed handle) and opens SPI;
// a busy read then fails with a code whose low byte is not 0.
TEST_F(LgpioLink, SetUpCarriesOnWhenTheChipFails) {
    const PlayedBoard board(kPi4Board);
    start_recording(vboard::kFaultChipOpen);
    EXPECT_EQ(setup_output_, "gpiochip0 open failed\nInit gpio for lgpio\r\n");
    ASSERT_LT(Gpio_handle, 0);
    const std::string g = h(Gpio_handle);
    // The full list rather than calls(), because the calls of interest were made before start()
    // set its mark.
    const auto& all = vboard::api_calls();
    EXPECT_TRUE(epd_test::SameLines(
        all, {"lgGpiochipOpen(0)", "lgGpioClaimOutput(" + g + ", 0, 17, 0)", "lgGpioClaimOutput(" + g + ", 0, 25, 0)",
              "lgGpioClaimInput(" + g + ", 32, 24)", "lgSpiOpen(0, 0, 8000000, 0)"}));
    EXPECT_NE(Lgpio_read_pin(EPD_BUSY_PIN), 0);
}

// Without a chip no read can see the panel ready: each busy wait gives up at
// once, without reading the line, the first one with the timeout's message,
// whichever board's chip it was.
class NoChip : public LgpioLink, public testing::WithParamInterface<const char*> {};

TEST_P(NoChip, BusyWaitsGiveUpAtOnceWithoutReading) {
    const PlayedBoard board(GetParam());
    start_recording(vboard::kFaultChipOpen);
    ASSERT_FALSE(EPD_Link_State().opened);
    // start() has cleared any earlier timeout, so the message is due here even if another test
    // already ran into one.
    const std::string first = epd_test::capture_stdout([] { Epaper_READBUSY(); });
    EXPECT_EQ(first, "e-Paper busy timeout!\r\n");
    EXPECT_TRUE(EPD_Link_State().busy_timed_out);
    // Initialisation waits for the panel too, but the timeout is already noted, so it prints
    // nothing more.
    const std::string later = epd_test::capture_stdout([] { EPD_HW_Init(); });
    EXPECT_EQ(later, "");
    // Covers both waits above, as the mark dates from the end of set-up.
    for (const std::string& call : calls()) EXPECT_FALSE(call.starts_with("lgGpioRead(")) << call;
}

INSTANTIATE_TEST_SUITE_P(LgpioLink, NoChip, testing::Values(kPi4Board, kPi5Board),
                         [](const testing::TestParamInfo<const char*>& info) {
                             // Compares pointers, not text. It works because the parameter is a
                             // copy of kPi5Board itself; another string with the same letters need
                             // not compare equal.
                             return std::string(info.param == kPi5Board ? "Pi5" : "Pi4");
                         });

// The chip opens and the lines are claimed as usual; the failure shows as one more message at the
// end of set-up. Later writes print nothing and no event reaches the panel.
TEST_F(LgpioLink, SpiOpenFailureIsReportedAndBytesAreLostSilently) {
    const PlayedBoard board(kPi4Board);
    start_recording(vboard::kFaultSpiOpen);
    EXPECT_EQ(setup_output_, "open pi gpiochip\nInit gpio for lgpio\r\nlgpio lib init failed! \r\n");
    EXPECT_LT(SPI_handle, 0);
    const std::string output = epd_test::capture_stdout([] {
        Epaper_Write_Command(0x3C);
        Epaper_Write_Data(0x05);
    });
    EXPECT_EQ(output, "");
    EXPECT_TRUE(epd_test::SameEvents(sent(), {}));
}

// With every file descriptor in use popen cannot make its pipe: the model
// stays unknown, no chip is opened, and set-up goes on.
TEST_F(LgpioLink, SetUpCarriesOnWhenThePi5TestCannotStart) {
    vboard::Options options;
    options.record_calls = true;
    vboard::reset(options);
    // The global may hold a handle from an earlier test. Nothing is opened here to replace it, and
    // the expected calls below are written with 0.
    Gpio_handle = 0;  // as at program start
    std::string output;
    {
        rlimit saved{};
        ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
        rlimit lowered = saved;
        // A low limit keeps the filling loop short. Only the soft limit changes, so it can be
        // raised again afterwards without special rights.
        lowered.rlim_cur = 64;
        ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &lowered), 0);
        // Text still in the buffer must go out first, or it would end up in the capture.
        std::fflush(stdout);
        // Capturing needs a file of its own, so it has to begin before the descriptors run out.
        testing::internal::CaptureStdout();
        std::vector<int> fillers;
        // Opens until open fails, which is the state wanted: no descriptor left for popen's pipe.
        for (int fd = open("/dev/null", O_RDONLY); fd >= 0; fd = open("/dev/null", O_RDONLY)) {
            fillers.push_back(fd);
        }
        EPD_GPIO_Init();
        std::fflush(stdout);
        // Must come before GetCapturedStdout, which opens the captured file again to read it and
        // needs a free descriptor.
        for (const int fd : fillers) {
            close(fd);
        }
        output = testing::internal::GetCapturedStdout();
        ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);
    }
    EXPECT_EQ(output, "The Raspberry PI model is not determine!\nInit gpio for lgpio\r\n");
    EXPECT_EQ(Gpio_handle, 0);
    // No lgGpiochipOpen in the list: the claims go out on the handle 0 that was there before.
    EXPECT_TRUE(
        epd_test::SameLines(vboard::api_calls(), {"lgGpioClaimOutput(0, 0, 17, 0)", "lgGpioClaimOutput(0, 0, 25, 0)",
                                                  "lgGpioClaimInput(0, 32, 24)", "lgSpiOpen(0, 0, 8000000, 0)"}));
}

}  // namespace
