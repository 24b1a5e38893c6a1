// The link's account of itself: whether set-up opened what the panel needs,
// and whether a busy wait has run out.
#include <ostream>
#include <string>

#include "driver_fixture.h"

namespace {

// Each program meets only the faults of its own library: the lgpio link opens
// a chip and an SPI device, the wiringPi link sets the library and SPI up.
struct SetupCase {
    const char* name;
    unsigned faults;
    bool opened_lgpio;
    bool opened_wiringpi;
    friend void PrintTo(const SetupCase& c, std::ostream* os) { *os << c.name; }
};

class LinkStateAfterSetup : public BoardTest, public testing::WithParamInterface<SetupCase> {};

TEST_P(LinkStateAfterSetup, SaysWhetherTheChipAndTheSpiDeviceOpened) {
    vboard::Options options;
    options.faults = GetParam().faults;
    start(options);
    const EpdLinkState state = EPD_Link_State();
    EXPECT_EQ(state.opened,
              std::string(EPD_TEST_PROGRAM) == "wiringpi" ? GetParam().opened_wiringpi : GetParam().opened_lgpio);
    EXPECT_FALSE(state.busy_timed_out);
}

const SetupCase kSetupCases[] = {
    {"clean", 0, true, true},
    {"chip_open", vboard::kFaultChipOpen, false, true},
    {"spi_open", vboard::kFaultSpiOpen, false, true},
    {"setup", vboard::kFaultSetup, true, false},
    {"no_panel", vboard::kFaultNoPanel, true, true},
};

INSTANTIATE_TEST_SUITE_P(Faults, LinkStateAfterSetup, testing::ValuesIn(kSetupCases),
                         [](const testing::TestParamInfo<SetupCase>& info) { return std::string(info.param.name); });

TEST_F(BoardTest, LinkStateReportsABusyWaitThatRanOut) {
    vboard::Options options;
    options.faults = vboard::kFaultStuckBusy;
    start(options);
    EXPECT_FALSE(EPD_Link_State().busy_timed_out);
    epd_test::capture_stdout([] { EPD_HW_Init(); });
    EXPECT_TRUE(EPD_Link_State().busy_timed_out);
    EXPECT_TRUE(EPD_Link_State().opened);
}

TEST_F(BoardTest, LinkStateStaysClearWhileThePanelAnswers) {
    start({});
    EPD_HW_Init();
    EPD_WhiteScreen_White();
    EPD_DeepSleep();
    EXPECT_FALSE(EPD_Link_State().busy_timed_out);
}

}  // namespace
