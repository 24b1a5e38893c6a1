// The wiringPi program: the wiringPi link (calls, chip select framing, the
// spin wait in place of wiringPi's delay).
#include <chrono>
#include <string>
#include <vector>

#include "driver_fixture.h"

namespace {

using epd_test::Stream;

const std::vector<std::string> kSetUpCalls = {
    "wiringPiSetup()",
    "pinMode(10, 1)",
    "pinMode(0, 1)",
    "pinMode(6, 1)",
    "pinMode(5, 0)",
    "pullUpDnControl(5, 1)",
    "wiringPiSPISetup(0, 8000000)",
};

class WiringPiLink : public BoardTest {
  protected:
    void start_recording(unsigned faults = 0) {
        vboard::Options options;
        options.record_calls = true;
        options.faults = faults;
        start(options);
    }
};

TEST_F(WiringPiLink, SetUp) {
    start_recording();
    EXPECT_EQ(setup_output_, "Init gpio for wiringpi\r\n");
    EXPECT_TRUE(epd_test::SameLines(vboard::api_calls(), kSetUpCalls));
}

// The message comes before the library set-up, the failure after it, and
// the rest of the set-up is made all the same.
TEST_F(WiringPiLink, SetUpCarriesOnWhenTheLibraryFails) {
    start_recording(vboard::kFaultSetup);
    EXPECT_EQ(setup_output_, "Init gpio for wiringpi\r\nwiringPi lib init failed! \r\n");
    EXPECT_TRUE(epd_test::SameLines(vboard::api_calls(), kSetUpCalls));
}

TEST_F(WiringPiLink, EveryByteIsFramedByChipSelectWithTheLevelSetInside) {
    start_recording();
    EPD_RST_Write(1);  // the panel out of reset, so it takes the bytes
    const struct {
        const char* name;
        void (*write)(std::uint8_t);
        const char* dc_call;
        vboard::Event (*event)(std::uint8_t);
    } cases[] = {{"command", Epaper_Write_Command, "digitalWrite(6, 0)", epd_test::cmd_event},
                 {"data", Epaper_Write_Data, "digitalWrite(6, 1)", epd_test::data_event}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        mark();
        c.write(0x3C);
        EXPECT_TRUE(epd_test::SameLines(calls(), {"digitalWrite(10, 1)", "digitalWrite(10, 0)", c.dc_call,
                                                  "wiringPiSPIDataRW(0, 1)", "digitalWrite(10, 1)"}));
        EXPECT_TRUE(epd_test::SameEvents(sent(), {c.event(0x3C)}));
    }
}

TEST_F(WiringPiLink, ResetLine) {
    start_recording();
    EPD_RST_Write(0);
    EPD_RST_Write(1);
    EXPECT_TRUE(epd_test::SameLines(calls(), {"digitalWrite(0, 0)", "digitalWrite(0, 1)"}));
    EXPECT_TRUE(epd_test::SameEvents(sent(), Stream{}.reset(0).reset(1).events()));
}

// wiringPi's own delay would sleep a second here and show up as a call.
TEST_F(WiringPiLink, DelayIsTheSpinWaitForEveryCaller) {
    start_recording();
    const auto begin = std::chrono::steady_clock::now();
    delay(1000);
    delay_xms(10);
    delay(0);
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::milliseconds(900));
    EXPECT_TRUE(epd_test::SameLines(calls(), {}));
    EXPECT_TRUE(epd_test::SameEvents(sent(), {}));
}

// With nothing attached the pull-down holds busy low: no wait runs out.
TEST_F(WiringPiLink, WithoutPanelTheBusyWaitReturnsAtOnce) {
    start_recording(vboard::kFaultNoPanel);
    const auto begin = std::chrono::steady_clock::now();
    const std::string output = epd_test::capture_stdout([] { EPD_HW_Init(); });
    EXPECT_LT(std::chrono::steady_clock::now() - begin, epd_wait::kBusyTimeout / 2);
    EXPECT_EQ(output, "");
}

}  // namespace
