// epaper_show stopped from outside by a real SIGINT or SIGTERM while it drives
// the panel. The run is held in the middle of a RAM transfer: the board stops
// it there (SIGSTOP), the signal comes while it is stopped, and it goes on. The command on the wire is finished, the awake
// panel is put to sleep, the link is closed, the stop's line follows the
// progress on standard error (standard output stays empty), and the exit
// status is 128 + the signal.
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "program_process.h"
#include "stop_oracle.h"
#include "test_files.h"

#ifndef EPD_SHOW_RUNS_DIR
#error "the build defines EPD_SHOW_RUNS_DIR, where the runs of tests/show/CMakeLists.txt are kept"
#endif

namespace {

using epd_test::read_file;
using epd_test::split_lines;

const std::string kRuns = EPD_SHOW_RUNS_DIR;

struct SignalCase {
    const char* name;
    int signal_number;
    const char* signal_name;
    std::vector<std::string> options;  // before the picture
    const char* clean;                 // the uninterrupted run of tests/show/runs with these options
    const char* ram_command;           // the transfer the board holds the program in
    friend void PrintTo(const SignalCase& c, std::ostream* os) { *os << c.name; }
};

class RealSignal : public testing::TestWithParam<SignalCase> {};

TEST_P(RealSignal, DuringARamTransferPutsThePanelToSleepAndClosesTheLink) {
    const SignalCase& c = GetParam();
    const std::string dir = epd_test::fresh_dir(std::string("show_signal_") + c.name) + "/";
    std::filesystem::create_directories(dir);
    std::vector<std::string> clean = split_lines(read_file(kRuns + "/" + c.clean + "/out/wire.log"));
    ASSERT_FALSE(clean.empty()) << "no clean run " << c.clean;
    clean.pop_back();
    const auto ram = std::find(clean.begin(), clean.end(), c.ram_command);
    ASSERT_NE(ram, clean.end());
    const std::size_t inside = static_cast<std::size_t>(ram - clean.begin()) + 1 + 1000;
    std::vector<std::string> args = c.options;
    args.push_back(kRuns + "/inputs/photo.png");
    const pid_t pid =
        epd_test::start_program({.program = std::string(EPD_VIRTUAL_PROGRAMS_DIR) + "/epaper_show",
                                 .args = args,
                                 .env = {"EPD_VIRTUAL_OUT=" + dir + "out", "EPD_VIRTUAL_CALLS=" + dir + "calls",
                                         "EPD_VIRTUAL_INTERRUPT=" + std::to_string(inside) + ":STOP"},
                                 .stdout_path = dir + "stdout",
                                 .stderr_path = dir + "stderr"});
    ASSERT_TRUE(epd_test::wait_stopped(pid));
    ASSERT_EQ(kill(pid, c.signal_number), 0);
    ASSERT_EQ(kill(pid, SIGCONT), 0);
    const epd_test::ProgramEnd end = epd_test::wait_program(pid);
    EXPECT_TRUE(end.exited && end.code == 128 + c.signal_number) << "exit " << end.code << ", signal " << end.signal;
    const std::string record = read_file(dir + "calls");

    // wire.log: the clean run up to a safe point inside the RAM transfer, the
    // sleep command, the board's line of the signal and its end line.
    const std::vector<std::string> log = split_lines(read_file(dir + "out/wire.log"));
    ASSERT_GE(log.size(), 4u);
    EXPECT_EQ(log[log.size() - 2], std::string("signal ") + c.signal_name);
    EXPECT_EQ(log.back(), "end refreshes=0 violations=0 notes=0 asleep=yes glass=white");
    const std::vector<std::string> body(log.begin(), log.end() - 2);
    const auto lines = static_cast<std::size_t>(
        std::mismatch(body.begin(), body.end(), clean.begin(), clean.end()).first - body.begin());
    ASSERT_GT(lines, 0u);
    const auto last_command =
        std::find_if(clean.rbegin() + static_cast<std::ptrdiff_t>(clean.size() - lines), clean.rend(),
                     [](const std::string& line) { return line.starts_with("cmd "); });
    ASSERT_NE(last_command, clean.rend());
    EXPECT_EQ(*last_command, c.ram_command) << "stopped after line " << lines << ": " << clean[lines - 1];
    EXPECT_TRUE(clean[lines - 1].starts_with("data ")) << clean[lines - 1];
    EXPECT_TRUE(epd_test::at_safe_point(clean, lines)) << "line " << lines << ": " << clean[lines - 1];
    EXPECT_TRUE(epd_test::panel_after(clean, lines).awake);
    EXPECT_EQ(std::vector<std::string>(body.begin() + static_cast<std::ptrdiff_t>(lines), body.end()),
              (std::vector<std::string>{"cmd 10", "data 01"}));
    EXPECT_FALSE(std::filesystem::exists(dir + "out/refresh-001.png"));

    // The link was closed; standard output is empty, standard error the
    // program's progress without "done", the stop's line, and the board's summary.
    const std::vector<std::string> call_lines = split_lines(record);
    ASSERT_GE(call_lines.size(), 2u);
    EXPECT_TRUE(call_lines[call_lines.size() - 2].starts_with("lgSpiClose(")) << call_lines[call_lines.size() - 2];
    EXPECT_TRUE(call_lines.back().starts_with("lgGpiochipClose(")) << call_lines.back();
    EXPECT_EQ(read_file(dir + "stdout"), "");
    std::vector<std::string> progress = split_lines(read_file(dir + "stderr"));
    ASSERT_FALSE(progress.empty());
    const std::string summary = progress.back();
    std::erase_if(progress, [](const std::string& line) { return !line.starts_with("epaper_show: "); });
    ASSERT_EQ(progress.size(), 3u) << read_file(dir + "stderr");
    EXPECT_TRUE(progress[0].starts_with("epaper_show: decoded " + args.back() + ": 300 x 200 PNG; ")) << progress[0];
    EXPECT_EQ(progress[1], std::string("epaper_show: refreshing (") + (c.options.empty() ? "full" : "fast") + ")");
    EXPECT_EQ(progress[2], "epaper_show: interrupted: panel put to sleep");
    EXPECT_TRUE(summary.starts_with(std::string("virtual board: 0 refreshes, 0 violations, 0 notes, panel asleep, "
                                                "glass white; interrupted by SIG") +
                                    c.signal_name + "; on a panel about "))
        << summary;
    EXPECT_TRUE(summary.ends_with(" s; wire.log and PNGs in " + dir + "out")) << summary;
}

INSTANTIATE_TEST_SUITE_P(Signals, RealSignal,
                         testing::Values(SignalCase{"sigint_full", SIGINT, "INT", {}, "defaults", "cmd 24"},
                                         SignalCase{"sigterm_fast", SIGTERM, "TERM", {"--fast"}, "fast", "cmd 26"}),
                         [](const testing::TestParamInfo<SignalCase>& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// A preview that meets a file-size limit part of the way (the picture is
// about 7 kB) fails with EFBIG, says so and exits 2, whether the limit's
// signal is ignored or left to its default action (which would end the
// program mid-write): the preview of an earlier run stays whole and no
// temporary file is left beside it.
TEST(PreviewUnderAFileSizeLimit, SaysFileTooLargeAndLeavesTheEarlierPreviewWholeAndNothingElse) {
    for (const bool signal_ignored : {true, false}) {
        SCOPED_TRACE(signal_ignored ? "SIGXFSZ ignored" : "SIGXFSZ default");
        const std::string dir =
            epd_test::fresh_dir(std::string("show_preview_limit_") + (signal_ignored ? "ignored" : "default")) + "/";
        std::filesystem::create_directories(dir + "previews");
        const std::string earlier = read_file(kRuns + "/turned_cover_nearest_preview/preview.png");  // under 1 kB
        ASSERT_FALSE(earlier.empty());
        std::filesystem::copy_file(kRuns + "/turned_cover_nearest_preview/preview.png", dir + "previews/preview.png");
        epd_test::ProgramStart start{.program = std::string(EPD_VIRTUAL_PROGRAMS_DIR) + "/epaper_show",
                                     .args = {"--preview", dir + "previews/preview.png", kRuns + "/inputs/photo.png"},
                                     .env = {"EPD_VIRTUAL_OUT=" + dir + "out"},
                                     .stdout_path = dir + "stdout",
                                     .stderr_path = dir + "stderr",
                                     .file_size_limit = 4096};
        if (signal_ignored) start.ignored_signals = {SIGXFSZ};
        const epd_test::ProgramEnd end = epd_test::wait_program(epd_test::start_program(start));
        EXPECT_TRUE(end.exited && end.code == 2) << "exit " << end.code << ", signal " << end.signal;
        const std::vector<std::string> err = split_lines(read_file(dir + "stderr"));
        ASSERT_FALSE(err.empty());
        EXPECT_EQ(err.back(), "epaper_show: " + dir + "previews/preview.png: File too large");
        EXPECT_TRUE(read_file(dir + "previews/preview.png") == earlier) << "the earlier preview was cut or replaced";
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir + "previews"))
            names.push_back(entry.path().filename().string());
        EXPECT_EQ(names, std::vector<std::string>{"preview.png"});
    }
}

}  // namespace
