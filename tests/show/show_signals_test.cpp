// epaper_show stopped from outside by a real SIGINT or SIGTERM while it drives
// the panel. The run is held in the middle of a RAM transfer: its call record
// goes into a pipe that the test stops reading, so the program blocks on it
// until the signal has come. The command on the wire is finished, the awake
// panel is put to sleep, the link is closed, the stop's line follows the
// link's messages on standard output, and the exit status is 128 + the signal.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <thread>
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
    std::size_t read_before_signal;    // bytes of the call record read before the test stops reading
    const char* ram_command;           // the transfer the pipe holds the program in
    friend void PrintTo(const SignalCase& c, std::ostream* os) { *os << c.name; }
};

class RealSignal : public testing::TestWithParam<SignalCase> {};

TEST_P(RealSignal, DuringARamTransferPutsThePanelToSleepAndClosesTheLink) {
    const SignalCase& c = GetParam();
    const std::string dir = epd_test::fresh_dir(std::string("show_signal_") + c.name) + "/";
    std::filesystem::create_directories(dir);
    const std::string fifo = dir + "calls";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::vector<std::string> args = c.options;
    args.push_back(kRuns + "/inputs/photo.png");
    const pid_t pid = epd_test::start_program({.program = std::string(EPD_VIRTUAL_PROGRAMS_DIR) + "/epaper_show",
                                               .args = args,
                                               .env = {"EPD_VIRTUAL_OUT=" + dir + "out", "EPD_VIRTUAL_CALLS=" + fifo},
                                               .stdout_path = dir + "stdout",
                                               .stderr_path = dir + "stderr"});
    // A pipe holds 64 KiB: once the test has read this much, the program is
    // held about that much further on, well inside the transfer the case names.
    const int calls = open(fifo.c_str(), O_RDONLY);
    ASSERT_GE(calls, 0);
    std::vector<char> buffer(1 << 16);
    std::size_t read_so_far = 0;
    while (read_so_far < c.read_before_signal) {
        const ssize_t got = read(calls, buffer.data(), std::min(buffer.size(), c.read_before_signal - read_so_far));
        ASSERT_GT(got, 0) << "the program ended before the signal";
        read_so_far += static_cast<std::size_t>(got);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the pipe fills and the program waits on it
    ASSERT_EQ(kill(pid, c.signal_number), 0);
    std::string record;
    for (ssize_t got; (got = read(calls, buffer.data(), buffer.size())) > 0;) record.append(buffer.data(), got);
    close(calls);
    const epd_test::ProgramEnd end = epd_test::wait_program(pid);
    EXPECT_TRUE(end.exited && end.code == 128 + c.signal_number) << "exit " << end.code << ", signal " << end.signal;

    // wire.log: the clean run up to a safe point inside the RAM transfer, the
    // sleep command, the board's line of the signal and its end line.
    std::vector<std::string> clean = split_lines(read_file(kRuns + "/" + c.clean + "/out/wire.log"));
    ASSERT_FALSE(clean.empty()) << "no clean run " << c.clean;
    clean.pop_back();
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

    // The link was closed; the messages are the link's and the stop's, the
    // program's progress without "done", and the board's summary.
    const std::vector<std::string> call_lines = split_lines(record);
    ASSERT_GE(call_lines.size(), 2u);
    EXPECT_TRUE(call_lines[call_lines.size() - 2].starts_with("lgSpiClose(")) << call_lines[call_lines.size() - 2];
    EXPECT_TRUE(call_lines.back().starts_with("lgGpiochipClose(")) << call_lines.back();
    EXPECT_EQ(read_file(dir + "stdout"), "open pi gpiochip\nInit gpio for lgpio\r\ninterrupted: panel put to sleep\n");
    std::vector<std::string> progress = split_lines(read_file(dir + "stderr"));
    ASSERT_FALSE(progress.empty());
    const std::string summary = progress.back();
    std::erase_if(progress, [](const std::string& line) { return !line.starts_with("epaper_show: "); });
    ASSERT_EQ(progress.size(), 2u) << read_file(dir + "stderr");
    EXPECT_TRUE(progress[0].starts_with("epaper_show: decoded " + args.back() + ": 300 x 200 PNG; ")) << progress[0];
    EXPECT_EQ(progress[1], std::string("epaper_show: refreshing (") + (c.options.empty() ? "full" : "fast") + ")");
    EXPECT_TRUE(summary.starts_with(std::string("virtual board: 0 refreshes, 0 violations, 0 notes, panel asleep, "
                                                "glass white; interrupted by SIG") +
                                    c.signal_name + "; on a panel about "))
        << summary;
    EXPECT_TRUE(summary.ends_with(" s; wire.log and PNGs in " + dir + "out")) << summary;
}

INSTANTIATE_TEST_SUITE_P(Signals, RealSignal,
                         testing::Values(SignalCase{"sigint_full", SIGINT, "INT", {}, "defaults", 20000, "cmd 24"},
                                         SignalCase{
                                             "sigterm_fast", SIGTERM, "TERM", {"--fast"}, "fast", 150000, "cmd 26"}),
                         [](const testing::TestParamInfo<SignalCase>& info) { return std::string(info.param.name); });

}  // namespace
