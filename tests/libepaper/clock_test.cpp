// The clock example's 61 minutes on the virtual board (run_epaper_clock):
// each refresh's glass is the picture the clock draws for its minute, the
// hour's and the first refresh are full, the rest partial, and the panel
// model notes no ghosts.
#include <gtest/gtest.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "clock_face.hpp"
#include "outputs/glass_png.h"

namespace {

// The run to check: EPAPER_CLOCK_RUN_DIR names the real-lgpio clock's run
// under the kernel front door.
const std::string kRun = std::getenv("EPAPER_CLOCK_RUN_DIR") ? std::getenv("EPAPER_CLOCK_RUN_DIR") : EPAPER_CLOCK_RUN;

std::string file_text(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> lines_with(const std::string& text, const std::string& start) {
    std::vector<std::string> found;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.rfind(start, 0) == 0) found.push_back(line);
    return found;
}

TEST(EpaperClock, SixtyOneMinutesShowWhatTheClockDrewWithoutGhosts) {
    ASSERT_EQ(file_text(kRun + "/exit_code"), "0\n") << file_text(kRun + "/stderr");
    const std::string wire = file_text(kRun + "/out/wire.log");
    const std::vector<std::string> refreshes = lines_with(wire, "refresh ");
    ASSERT_EQ(refreshes.size(), 61u);
    std::tm minute{};
    minute.tm_year = 2026 - 1900;
    minute.tm_mon = 11;
    minute.tm_mday = 26;
    minute.tm_hour = 9;
    minute.tm_min = 59;
    const std::time_t start = timegm(&minute);  // fills in the weekday
    gmtime_r(&start, &minute);
    for (int i = 0; i < 61; ++i) {
        SCOPED_TRACE(refreshes[static_cast<std::size_t>(i)]);
        const bool full = i == 0 || minute.tm_min == 0;
        EXPECT_EQ(refreshes[static_cast<std::size_t>(i)].substr(0, 10), full ? "refresh F4" : "refresh FF");
        char name[32];
        std::snprintf(name, sizeof name, "/out/refresh-%03d.png", i + 1);
        vboard::Glass glass;
        ASSERT_TRUE(vboard::read_glass_png(kRun + name, glass));
        const std::vector<epaper::Ink> drawn = clock_face::draw(minute).glass();
        ASSERT_EQ(drawn.size(), glass.size());
        for (std::size_t p = 0; p < glass.size(); ++p)
            ASSERT_EQ(static_cast<int>(glass[p]), static_cast<int>(drawn[p])) << "pixel " << p % 250 << ", " << p / 250;
        std::time_t t = timegm(&minute) + 60;
        gmtime_r(&t, &minute);
    }
    EXPECT_EQ(lines_with(wire, "violation").size(), 0u);
    EXPECT_EQ(wire.find("ghosts"), std::string::npos);
    EXPECT_NE(wire.find("asleep=yes"), std::string::npos) << "the clock leaves the panel asleep";
}

}  // namespace
