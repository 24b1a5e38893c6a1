// A second stop signal ends a program at once: what the board had logged
// until then stays in wire.log as whole lines, and the out directory's lock
// file goes with the process. Real signals from outside on the built
// programs, stopped (SIGSTOP) at a chosen event so that the signals meet a
// known point of the run.
#include <sys/types.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "case_names.h"
#include "program_process.h"
#include "run_record.h"
#include "test_files.h"

namespace {

using epd_test::read_file;
using epd_test::split_lines;

struct Stopped {
    std::string out;
    pid_t pid;
};

// The program stopped right after wire.log line `event` (from 1).
Stopped stopped_at(const std::string& program, const std::string& name, std::size_t event) {
    const std::string dir = epd_test::fresh_dir(name);
    std::filesystem::create_directories(dir);
    const pid_t pid = epd_test::start_program(
        {.program = epd_test::virtual_program(program),
         .env = {"EPD_VIRTUAL_OUT=" + dir + "/out", "EPD_VIRTUAL_INTERRUPT=" + std::to_string(event) + ":STOP"},
         .stdout_path = dir + "/stdout",
         .stderr_path = dir + "/stderr"});
    return {dir + "/out", pid};
}

// The event right after the first refresh line of the program's clean run.
std::size_t after_first_refresh(const std::vector<std::string>& clean) {
    const auto refresh =
        std::find_if(clean.begin(), clean.end(), [](const std::string& line) { return line.starts_with("refresh "); });
    return static_cast<std::size_t>(refresh - clean.begin()) + 2;
}

// wire.log's lines, which must all be whole ones of its forms.
std::vector<std::string> whole_lines(const std::string& path) {
    const std::string text = read_file(path);
    EXPECT_TRUE(text.empty() || text.back() == '\n')
        << "wire.log ends inside a line: " << text.substr(text.rfind('\n') + 1);
    static const std::regex kForms(
        "(cmd|data) [0-9A-F]{2}|reset [01]|busy|sleep [0-9]+|refresh [0-9A-F]{2} refresh-[0-9]{3,}\\.png|"
        "(violation|note) .+|signal (INT|TERM|HUP)|end refreshes=.*");
    const std::vector<std::string> lines = split_lines(text);
    for (const std::string& line : lines)
        EXPECT_TRUE(std::regex_match(line, kForms)) << "not a wire.log line: " << line;
    return lines;
}

void expect_logged_and_unlocked(const Stopped& run, const std::vector<std::string>& clean, std::size_t event) {
    const std::vector<std::string> log = whole_lines(run.out + "/wire.log");
    ASSERT_GE(log.size(), event) << "wire.log lost lines logged before the signals";
    EXPECT_TRUE(std::equal(clean.begin(), clean.begin() + static_cast<std::ptrdiff_t>(event), log.begin()))
        << "wire.log is not the clean run's up to the stop";
    EXPECT_FALSE(std::filesystem::exists(run.out + "/.virtual-board.lock")) << "a stale lock file is left";
}

class SecondSignal : public testing::TestWithParam<const char*> {};

// Both signals wait while the program is stopped after its first refresh; as
// it goes on, the first starts the orderly stop and the second ends it there.
TEST_P(SecondSignal, AfterARefreshKeepsWhatWasLoggedAndLeavesNoLock) {
    const std::string program = GetParam();
    const std::vector<std::string>& clean = load_run(program).wire_log;
    const std::size_t event = after_first_refresh(clean);
    ASSERT_LT(event, clean.size());
    const Stopped run = stopped_at(program, "second_signal_" + program, event);
    ASSERT_TRUE(epd_test::wait_stopped(run.pid));
    ASSERT_EQ(kill(run.pid, SIGTERM), 0);
    ASSERT_EQ(kill(run.pid, SIGINT), 0);
    ASSERT_EQ(kill(run.pid, SIGCONT), 0);
    const epd_test::ProgramEnd end = epd_test::wait_program_for(run.pid, 20);
    EXPECT_FALSE(end.exited) << "exit " << end.code;
    EXPECT_TRUE(end.signal == SIGINT || end.signal == SIGTERM) << "signal " << end.signal;
    expect_logged_and_unlocked(run, clean, event);
}

// The second signal a little after the first, so that it meets the orderly
// stop somewhere in its traffic or in the board's end of the run (inside the
// writing of a line, too, which must then finish first). Whenever it lands,
// the lines logged before the stop stay, every line is whole, and no lock is left.
TEST_P(SecondSignal, AtAnyMomentOfTheStopLeavesWholeLinesAndNoLock) {
    const std::string program = GetParam();
    const std::vector<std::string>& clean = load_run(program).wire_log;
    const std::size_t event = after_first_refresh(clean);
    for (const int pause_us : {0, 20, 100, 300, 1000, 3000, 10000}) {
        SCOPED_TRACE("second signal " + std::to_string(pause_us) + " us after the first");
        const Stopped run = stopped_at(program, "second_signal_pause_" + program + std::to_string(pause_us), event);
        ASSERT_TRUE(epd_test::wait_stopped(run.pid));
        ASSERT_EQ(kill(run.pid, SIGTERM), 0);
        ASSERT_EQ(kill(run.pid, SIGCONT), 0);
        std::this_thread::sleep_for(std::chrono::microseconds(pause_us));
        kill(run.pid, SIGTERM);  // fails only when the run is over: it then had its orderly end
        const epd_test::ProgramEnd end = epd_test::wait_program_for(run.pid, 20);
        EXPECT_TRUE(end.signal == SIGTERM || (end.exited && end.code == 143))
            << "exit " << end.code << ", signal " << end.signal;
        expect_logged_and_unlocked(run, clean, event);
    }
}

INSTANTIATE_TEST_SUITE_P(Programs, SecondSignal, testing::Values("lgpio", "wiringpi"), epd_test::string_case_name);

}  // namespace
