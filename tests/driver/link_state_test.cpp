// The link's account of itself: whether set-up opened what the panel needs,
// and whether a busy wait has run out.
#include <string>

#include "driver_fixture.h"
#include "epd_program_profile.h"

namespace {

struct SetupCase {
    const char* name;
    unsigned faults;
    bool opened;
};

class LinkStateAfterSetup : public BoardTest, public testing::WithParamInterface<SetupCase> {};

TEST_P(LinkStateAfterSetup, SaysWhetherTheChipAndTheSpiDeviceOpened) {
    vboard::Options options;
    options.faults = GetParam().faults;
    start(options);
    const EpdLinkState state = EPD_Link_State();
    EXPECT_EQ(state.opened, GetParam().opened);
    EXPECT_FALSE(state.busy_timed_out);
}

// Each program meets only the faults of its own library: the lgpio link opens
// a chip and an SPI device, the wiringPi link sets the library and SPI up.
const SetupCase kSetupCases[] = {
    {"clean", 0, true},
    {"chip_open", vboard::kFaultChipOpen, epd_profile::kWiringPi},
    {"spi_open", vboard::kFaultSpiOpen, epd_profile::kWiringPi},
    {"setup", vboard::kFaultSetup, !epd_profile::kWiringPi},
    {"no_panel", vboard::kFaultNoPanel, true},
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
