// epaper_replay on the virtual board's own traces of both programs (the
// *_trace runs of tests/programs): the same bytes, pictures and checks as the
// runs that wrote them, and the same again from the traces as sigrok-cli
// rewrites them in its own dialect.
#include <gtest/gtest.h>

#include <regex>

#include "replay_run.h"
#include "test_files.h"

namespace {

using replay_test::lines_starting;

std::string run_dir(const std::string& run) { return std::string(EPD_RUNS_DIR) + "/" + run; }

// What a replay must give as the run did: byte, refresh, note and violation lines.
std::vector<std::string> checked_lines(const std::string& wire_log) {
    return lines_starting(wire_log, {"cmd ", "data ", "refresh ", "note ", "violation "});
}

void expect_same_as_run(const std::string& run, const std::string& out) {
    const auto expected = checked_lines(run_dir(run) + "/out/wire.log");
    ASSERT_GT(expected.size(), 1000u) << run;
    const auto replayed = checked_lines(out + "/wire.log");
    const auto [a, b] = std::mismatch(expected.begin(), expected.end(), replayed.begin(), replayed.end());
    EXPECT_TRUE(a == expected.end() && b == replayed.end())
        << "first difference at line " << (a - expected.begin()) << ": run " << (a == expected.end() ? "(end)" : *a)
        << ", replay " << (b == replayed.end() ? "(end)" : *b);
    int pictures = 0;
    for (const std::string& line : lines_starting(run_dir(run) + "/out/wire.log", {"refresh "})) {
        const std::string png = line.substr(line.rfind(' ') + 1);
        EXPECT_EQ(epd_test::read_file(out + "/" + png), epd_test::read_file(run_dir(run) + "/out/" + png)) << png;
        ++pictures;
    }
    EXPECT_GT(pictures, 0);
    EXPECT_EQ(epd_test::read_file(out + "/contact-sheet.png"),
              epd_test::read_file(run_dir(run) + "/out/contact-sheet.png"));
}

class ReplayOfTrace : public testing::TestWithParam<const char*> {};

TEST_P(ReplayOfTrace, GivesTheRunsBytesPicturesNotesAndBusyTimes) {
    const std::string run = GetParam();
    const std::string out = epd_test::fresh_dir("replay-" + run);
    const auto replay = replay_test::run_replay({"--out", out, run_dir(run) + "/trace.vcd"});
    ASSERT_EQ(replay.code, 0) << replay.err << replay.out;
    expect_same_as_run(run, out);

    // One busy line a refresh, each held as long as the model holds it (the
    // trace draws BUSY's rise up to a millisecond late).
    static const std::regex kBusy(
        R"(refresh (\d+) \((..)(, [a-z ]+)?\): busy ([0-9.]+) s on the capture, ([0-9.]+) s modelled)");
    int number = 0;
    for (const std::string& line : replay.out_lines()) {
        std::smatch m;
        if (!std::regex_match(line, m, kBusy)) continue;
        EXPECT_EQ(std::stoi(m[1].str()), ++number) << line;
        EXPECT_NEAR(std::stod(m[4].str()), std::stod(m[5].str()), 0.002) << line;
    }
    EXPECT_EQ(number, static_cast<int>(lines_starting(out + "/wire.log", {"refresh "}).size()));
    // Each reset pulse as long as the program's spin in it (tens of
    // microseconds; no processor counts its 120,000 steps in under 1 us).
    static const std::regex kPulse(R"(reset pulse ([0-9.]+) (ns|us|ms|s) long at .*)");
    int pulses = 0;
    for (const std::string& line : replay.out_lines()) {
        std::smatch m;
        if (!std::regex_match(line, m, kPulse)) continue;
        ++pulses;
        EXPECT_TRUE(m[2] != "ns" && !(m[2] == "us" && std::stod(m[1].str()) < 1.0)) << line;
    }
    EXPECT_GE(pulses, 3);
    EXPECT_EQ(replay.out.find("violation"), std::string::npos) << replay.out;
    EXPECT_EQ(replay.out.find("not judged"), std::string::npos) << replay.out;
    EXPECT_NE(replay.err.find("epaper_replay: " + std::to_string(number) + " refreshes, 0 violations, "),
              std::string::npos)
        << replay.err;
    EXPECT_NE(replay.err.find(", panel asleep, glass white; capture "), std::string::npos) << replay.err;
    // The notes, counted as the board counts them, say what they are and where they are.
    const std::size_t notes = lines_starting(out + "/wire.log", {"note "}).size();
    ASSERT_GT(notes, 0u);
    EXPECT_NE(replay.err.find(" violations, " + std::to_string(notes) +
                              " notes (not faults: what the datasheet leaves open; in wire.log's note lines), "),
              std::string::npos)
        << replay.err;
    EXPECT_EQ(lines_starting(out + "/wire.log", {"end "}), lines_starting(run_dir(run) + "/out/wire.log", {"end "}));
    // docs/epaper_replay.md shows the replayed sheet as the program's own.
    const std::string program = run.substr(0, run.find('_'));
    EXPECT_EQ(epd_test::read_file(out + "/contact-sheet.png"),
              epd_test::read_file(std::string(EPD_DOCS_DIR) + "/contact-sheet-" + program + ".png"));
}

TEST_P(ReplayOfTrace, ReadsSigrokCliDialectOfTheTraceToTheSameBytes) {
    if (!EPD_SIGROK_CONVERTS) GTEST_SKIP() << "sigrok-cli was not found at configuration";
    const std::string run = GetParam();
    const std::string converted = std::string(EPD_SIGROK_DIR) + "/" + run + ".vcd";
    ASSERT_FALSE(epd_test::read_file(converted).empty()) << converted;
    const std::string out = epd_test::fresh_dir("replay-sigrok-" + run);
    const auto replay = replay_test::run_replay({"--out", out, converted});
    ASSERT_EQ(replay.code, 0) << replay.err << replay.out;
    // sigrok's compress option shortens every idle stretch, busy periods
    // included: the bytes and pictures are the same, the busy times are not.
    expect_same_as_run(run, out);
}

INSTANTIATE_TEST_SUITE_P(Runs, ReplayOfTrace, testing::Values("lgpio_trace", "wiringpi_trace"),
                         [](const testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

}  // namespace
