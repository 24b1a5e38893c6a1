// Streams of the initialisation, refresh, sleep and white-fill functions that
// are the same in both programs.
#include <chrono>
#include <ostream>
#include <string>
#include <vector>

#include "driver_fixture.h"

namespace {

using epd_test::Stream;

Stream refresh(std::uint8_t control) { return Stream{}.cmd(0x22, {control}).cmd(0x20).busy(); }

struct StreamCase {
    std::string name;
    void (*call)();
    Stream expected;
};

std::vector<StreamCase> stream_cases() {
    return {
        {"HW_Init_Fast", EPD_HW_Init_Fast,
         Stream{}
             .reset(0)
             .reset(1)
             .cmd(0x12)  // no busy wait before it
             .busy()
             .cmd(0x01, {0x27, 0x01, 0x00})  // and no pauses in it
             .cmd(0x11, {0x02})
             .cmd(0x44, {0x0F, 0x00})
             .cmd(0x45, {0x00, 0x00, 0xF9, 0x00})
             .cmd(0x18, {0x80})
             .then(refresh(0xB1))
             .cmd(0x4E, {0x0F})
             .cmd(0x4F, {0x00, 0x00})
             .cmd(0x1A, {0x64, 0x00})
             .then(refresh(0x91))},
        {"Update", EPD_Update, refresh(0xF7)},
        {"Update_Fast", EPD_Update_Fast, refresh(0xC7)},
        {"Update_BaseMap", EPD_Update_BaseMap, refresh(0xF4)},
        {"Part_Update", EPD_Part_Update, refresh(0xFF)},
        {"DeepSleep", EPD_DeepSleep, Stream{}.cmd(0x10, {0x01})},
        {"WhiteScreen_White", EPD_WhiteScreen_White,
         Stream{}.cmd(0x24).data_repeated(0xFF, 4000).cmd(0x26).data_repeated(0x00, 4000).then(refresh(0xF7))},
    };
}

void PrintTo(const StreamCase& c, std::ostream* out) { *out << c.name; }

class SharedStreams : public DriverTest, public testing::WithParamInterface<StreamCase> {};

TEST_P(SharedStreams, SendsItsStreamTheSameEveryTime) {
    const StreamCase& c = GetParam();
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE("call " + std::to_string(round));
        mark();
        c.call();
        EXPECT_TRUE(epd_test::SameEvents(sent(), c.expected.events()));
        // After a sleep only a reset pulse wakes the panel again.
        if (c.call == EPD_DeepSleep) {
            EPD_HW_Init();
        }
    }
    EXPECT_EQ(vboard::violation_count(), 0);
}

INSTANTIATE_TEST_SUITE_P(Driver, SharedStreams, testing::ValuesIn(stream_cases()),
                         [](const testing::TestParamInfo<StreamCase>& info) { return info.param.name; });

// The sleep command is not followed by a busy wait: a panel that never lowers
// busy does not hold it up, and no timeout is reached.
TEST_F(BoardTest, DeepSleepReturnsWhileBusyIsHigh) {
    vboard::Options options;
    options.faults = vboard::kFaultStuckBusy;
    start(options);
    const auto begin = std::chrono::steady_clock::now();
    const std::string output = epd_test::capture_stdout([] { EPD_DeepSleep(); });
    EXPECT_LT(std::chrono::steady_clock::now() - begin, epd_wait::kBusyTimeout / 2);
    EXPECT_EQ(output, "");
}

// The two initialisations that differ between the programs, keyed by
// program: the pauses inside 0x01 (lgpio: three 10 ms sleeps; wiringPi: the
// spin wait, which leaves no event) and the scan direction of
// EPD_HW_Init_GUI (lgpio: rows upward from 0; wiringPi: downward from 249).
// This executable runs the rows of the program it is built for.
struct ProgramStreamCase {
    std::string program;
    std::string name;
    void (*call)();
    Stream expected;
};

void PrintTo(const ProgramStreamCase& c, std::ostream* out) { *out << c.program << "/" << c.name; }

// Reset pulse, 0x12 between two busy waits, and 0x01 with this program's
// pauses.
Stream init_opening(const std::string& program) {
    const Stream opening = Stream{}.reset(0).reset(1).busy().cmd(0x12).busy();
    if (program == "lgpio") {
        return Stream{opening}.cmd(0x01).sleep(10).data({0xF9}).sleep(10).data({0x00}).sleep(10).data({0x00});
    }
    return Stream{opening}.cmd(0x01, {0xF9, 0x00, 0x00});
}

Stream hw_init_rest() {
    return Stream{}
        .cmd(0x11, {0x02})
        .cmd(0x44, {0x0F, 0x00})
        .cmd(0x45, {0x00, 0x00, 0xF9, 0x00})
        .cmd(0x4E, {0x0F})
        .cmd(0x4F, {0x00, 0x00})
        .cmd(0x3C, {0x05})
        .cmd(0x21, {0x00, 0x80})
        .cmd(0x18, {0x80})
        .busy();
}

std::vector<ProgramStreamCase> program_stream_cases() {
    const std::vector<ProgramStreamCase> all = {
        {"lgpio", "HW_Init", EPD_HW_Init, init_opening("lgpio").then(hw_init_rest())},
        {"wiringpi", "HW_Init", EPD_HW_Init, init_opening("wiringpi").then(hw_init_rest())},
        {"lgpio", "HW_Init_GUI", EPD_HW_Init_GUI,
         init_opening("lgpio")
             .cmd(0x11, {0x03})
             .cmd(0x44, {0x00, 0x0F})
             .cmd(0x45, {0x00, 0x00, 0xF9, 0x00})
             .cmd(0x3C, {0x05})
             .cmd(0x18, {0x80})
             .cmd(0x4E, {0x00})
             .cmd(0x4F, {0x00, 0x00})
             .busy()},
        {"wiringpi", "HW_Init_GUI", EPD_HW_Init_GUI,
         init_opening("wiringpi")
             .cmd(0x11, {0x01})
             .cmd(0x44, {0x00, 0x0F})
             .cmd(0x45, {0xF9, 0x00, 0x00, 0x00})
             .cmd(0x3C, {0x05})
             .cmd(0x18, {0x80})
             .cmd(0x4E, {0x00})
             .cmd(0x4F, {0xF9, 0x00})
             .busy()},
    };
    std::vector<ProgramStreamCase> mine;
    for (const ProgramStreamCase& c : all) {
        if (c.program == EPD_TEST_PROGRAM) {
            mine.push_back(c);
        }
    }
    return mine;
}

class ProgramStreams : public DriverTest, public testing::WithParamInterface<ProgramStreamCase> {};

TEST_P(ProgramStreams, SendsThisProgramsStream) {
    const ProgramStreamCase& c = GetParam();
    c.call();
    EXPECT_TRUE(epd_test::SameEvents(sent(), c.expected.events()));
}

INSTANTIATE_TEST_SUITE_P(Driver, ProgramStreams, testing::ValuesIn(program_stream_cases()),
                         [](const testing::TestParamInfo<ProgramStreamCase>& info) { return info.param.name; });

}  // namespace
