// Where the driver pauses, and for how long. The spin waits leave no trace
// on the board, so the driver core runs here over the recording link, which
// writes down every call it gets, pauses included.
#include <gtest/gtest.h>

#include <array>
#include <ostream>
#include <string>
#include <vector>

#include "2in13_epd.h"
#include "expected_stream.h"
#include "recording_link.h"

namespace {

// This holds 32 rows of 64 / 8 = 8 bytes, 256 in all, which is what the partial-window cases below
// send per window.
const std::array<std::uint8_t, 256> kImage{};

struct PauseCase {
    std::string name;
    // A plain function pointer, so a lambda used here must capture nothing.
    void (*call)();
    std::vector<std::string> opening;  // the calls up to and including the last pause
};

void PrintTo(const PauseCase& c, std::ostream* out) { *out << c.name; }

// Each level of the reset line is followed by its own spin of 10.
const std::vector<std::string> kResetPulse = {"reset 0", "spin 10", "reset 1", "spin 10"};

std::vector<std::string> after_reset_pulse(std::vector<std::string> rest) {
    std::vector<std::string> calls = kResetPulse;
    calls.insert(calls.end(), rest.begin(), rest.end());
    return calls;
}

// Command 01 has three data bytes, F9, 00 and 00, with a delay before each. The list stops at the
// third delay because an opening ends with its last pause; the final 00 follows it.
const std::vector<std::string> kRowSetting = {"busy",    "cmd 12",   "busy",    "cmd 01",  "delay 10",
                                              "data F9", "delay 10", "data 00", "delay 10"};

class Pauses : public testing::TestWithParam<PauseCase> {};

// The start of the record must equal the opening exactly, which fixes the place and length of each
// pause. The loop then goes through the remaining calls, so a pause added later in a function
// fails too.
TEST_P(Pauses, FallWhereTheStreamNeedsThem) {
    const PauseCase& c = GetParam();
    recording_link::reset(true);
    c.call();
    const std::vector<std::string>& calls = recording_link::calls();
    // This must stop the test when the record is too short, or the range copied below would run
    // past its end.
    ASSERT_GE(calls.size(), c.opening.size());
    const std::vector<std::string> opening(calls.begin(),
                                           calls.begin() + static_cast<std::ptrdiff_t>(c.opening.size()));
    EXPECT_TRUE(epd_test::SameLines(opening, c.opening));
    for (std::size_t i = c.opening.size(); i < calls.size(); ++i) {
        const std::string& call = calls[i];
        EXPECT_FALSE(call.rfind("spin", 0) == 0 || call.rfind("delay", 0) == 0) << "pause at " << i << ": " << call;
    }
}

// Fast initialisation and both partial-window functions expect the reset pulse alone, so any pause
// added after it fails them. DeepSleep has no reset pulse; its one pause, a spin of 100, comes
// after the data byte.
INSTANTIATE_TEST_SUITE_P(Driver, Pauses,
                         testing::Values(PauseCase{"HW_Init", EPD_HW_Init, after_reset_pulse(kRowSetting)},
                                         PauseCase{"HW_Init_GUI", EPD_HW_Init_GUI, after_reset_pulse(kRowSetting)},
                                         PauseCase{"HW_Init_Fast", EPD_HW_Init_Fast, kResetPulse},
                                         PauseCase{"DeepSleep", EPD_DeepSleep, {"cmd 10", "data 01", "spin 100"}},
                                         PauseCase{"Dis_Part", [] { EPD_Dis_Part(40, 188, kImage.data(), 32, 64); },
                                                   kResetPulse},
                                         PauseCase{"Dis_Part_myself",
                                                   [] {
                                                       // The pointer is taken inside the lambda from a
                                                       // namespace-level array, so nothing is captured and
                                                       // the lambda still converts to a function pointer.
                                                       const auto* p = kImage.data();
                                                       EPD_Dis_Part_myself(40, 188, p, 40, 156, p, 40, 114, p, 40, 74,
                                                                           p, 40, 42, p, 32, 64);
                                                   },
                                                   kResetPulse}),
                         [](const testing::TestParamInfo<PauseCase>& info) { return info.param.name; });

}  // namespace
