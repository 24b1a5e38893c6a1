// A program that defines delay() itself: its own delay serves every caller and
// the stand-in library's is not linked (a second definition would not link).
#include <gtest/gtest.h>
#include <wiringPi.h>

#include <chrono>

#include "virtual_board.h"

namespace {
int g_own_delay_calls = 0;
}

extern "C" void delay(unsigned int howLong) { g_own_delay_calls += static_cast<int>(howLong); }

TEST(OwnDelay, TakesThePlaceOfTheLibrarys) {
    vboard::Options options;
    options.record_calls = true;
    vboard::reset(options);
    wiringPiSetup();
    const auto start = std::chrono::steady_clock::now();
    delay(60000);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    EXPECT_EQ(g_own_delay_calls, 60000);
    EXPECT_EQ(vboard::api_calls(), std::vector<std::string>{"wiringPiSetup()"});
}
