// Both programs stopped by SIGINT, SIGTERM or SIGHUP: at many points of their
// runs (the board raising the signal right after a chosen event), and from
// outside with a real kill. Each stop must happen at the next safe point, put
// an awake panel to sleep and nothing more, say so in one line and exit with
// 128 + the signal.
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "case_names.h"
#include "epd_program_profile.h"
#include "png_file.h"
#include "program_process.h"
#include "run_record.h"
#include "stop_oracle.h"
#include "test_files.h"

namespace {

using epd_test::read_file;
using epd_test::split_lines;

constexpr std::array<int, 3> kSignals = {SIGINT, SIGTERM, SIGHUP};

// An empty directory for one test's files, ending in '/'.
std::string empty_dir(const std::string& name) {
    const std::string dir = epd_test::fresh_dir(name);
    std::filesystem::create_directories(dir);
    return dir + "/";
}

// The log without its closing line and, before it, the line of the stop signal.
std::vector<std::string> without_end(std::vector<std::string> log) {
    if (!log.empty() && log.back().starts_with("end ")) log.pop_back();
    if (!log.empty() && log.back().starts_with("signal ")) log.pop_back();
    return log;
}

std::vector<std::string> clean_log(const std::string& program) { return without_end(load_run(program).wire_log); }

// The lines that are not notes: the notes of a cycle that a stop cuts short
// come at the end of the run, those of the clean run after their refresh.
std::vector<std::string> without_notes(std::vector<std::string> log) {
    std::erase_if(log, [](const std::string& line) { return line.starts_with("note "); });
    return log;
}

// Events worth stopping after: every kind of line once per panel cycle and
// command, and of a command's data the first and last bytes (of a RAM
// transfer also the second and the middle one). The counter's eleven partial
// refreshes share their points.
std::vector<std::size_t> stop_points(const std::vector<std::string>& clean) {
    std::map<std::size_t, std::size_t> data_count;  // index of each command line -> its data bytes
    std::size_t command = clean.size();
    for (std::size_t i = 0; i < clean.size(); ++i) {
        if (clean[i].starts_with("cmd "))
            data_count[command = i] = 0;
        else if (clean[i].starts_with("data ") && command < clean.size())
            ++data_count[command];
    }
    std::set<std::tuple<int, std::string, std::string>> seen;
    std::vector<std::size_t> points;
    int cycle = 0;
    std::size_t position = 0;
    command = clean.size();
    for (std::size_t i = 0; i < clean.size(); ++i) {
        const std::string& line = clean[i];
        const std::string command_line = command < clean.size() ? clean[command] : "";
        std::string kind;
        if (line.starts_with("data ")) {
            const std::size_t count = data_count[command];
            const bool ram = command_line == "cmd 24" || command_line == "cmd 26";
            if (position == 0)
                kind = "first data";
            else if (position + 1 == count)
                kind = "last data";
            else if (ram && position == 1)
                kind = "second data";
            else if (ram && position == count / 2)
                kind = "middle data";
            ++position;
        } else {
            if (line.starts_with("cmd ")) {
                command = i;
                position = 0;
            }
            // A note comes with the refresh before it: no point of its own.
            if (!line.starts_with("note ")) kind = line.starts_with("refresh ") ? line.substr(0, 10) : line;
        }
        if (!kind.empty() && seen.insert({cycle, command < clean.size() ? clean[command] : "", kind}).second)
            points.push_back(i + 1);
        if (line == "data 01" && command_line == "cmd 10") ++cycle;
    }
    return points;
}

// Whether the program shuts its link down at the stop (the lgpio link closes
// the chip, which releases the reset line).
bool closes_link(const std::string& program) {
    return program == "lgpio" ? epd_profile::lgpio.closes_link_at_end : epd_profile::wiringpi.closes_link_at_end;
}

// What an interrupted run must leave: the clean run's lines up to the safe
// point, the sleep command if the panel was awake there, the reset line
// released if the link was closed with it low (only before the first reset
// pulse), the signal's line and the end line.
void expect_stopped_at(const std::string& program, const std::vector<std::string>& clean, std::size_t lines,
                       const std::vector<std::string>& log, const std::string& signal, const std::string& what) {
    std::vector<std::string> expected(clean.begin(), clean.begin() + static_cast<std::ptrdiff_t>(lines));
    const epd_test::PanelAfter panel = epd_test::panel_after(clean, lines);
    if (panel.awake) expected.insert(expected.end(), {"cmd 10", "data 01"});
    const auto last_reset = std::find_if(expected.rbegin(), expected.rend(),
                                         [](const std::string& line) { return line.starts_with("reset "); });
    if (closes_link(program) && last_reset != expected.rend() && *last_reset == "reset 0")
        expected.push_back("reset 1");
    expected = without_notes(expected);
    const std::vector<std::string> body = without_notes(without_end(log));
    ASSERT_FALSE(log.empty()) << what;
    EXPECT_TRUE(body == expected) << what << ": the log differs from the clean run's first " << lines
                                  << " lines and the stop, from line "
                                  << std::mismatch(body.begin(), body.end(), expected.begin(), expected.end()).first -
                                         body.begin() + 1;
    const std::string end = "end refreshes=" + std::to_string(epd_test::refreshes_in(clean, lines)) + " violations=0 ";
    const std::string asleep = std::string(" asleep=") + (panel.initialised ? "yes" : "no") + " ";
    EXPECT_TRUE(log.back().starts_with(end) && log.back().find(asleep) != std::string::npos)
        << what << ": " << log.back() << ", expected " << end << "..." << asleep;
    // The cycle's pending notes come before the stop's own lines.
    ASSERT_GE(log.size(), 2u) << what;
    EXPECT_EQ(log[log.size() - 2], "signal " + signal) << what;
}

// The line of a signal seen inside a busy wait that starts as the signal
// comes: the most the wait can still take is the build's whole limit.
std::string waiting_line() {
    return "interrupted: waiting for the panel's refresh to end (at most " +
           std::to_string((EPD_BUSY_TIMEOUT_MS + 999) / 1000) + " s)";
}

// Standard output: the clean run's lines up to some point, then the line of
// a wait that the stop waited for (when `waited`), and the one line of the
// stop.
void expect_interruption_line(const std::string& clean_stdout, const std::string& out, bool put_to_sleep,
                              const std::string& what, bool waited = false) {
    std::vector<std::string> lines = split_lines(out);
    ASSERT_FALSE(lines.empty()) << what;
    EXPECT_EQ(lines.back(), put_to_sleep ? "interrupted: panel put to sleep" : "interrupted") << what;
    lines.pop_back();
    if (waited) {
        ASSERT_FALSE(lines.empty()) << what;
        EXPECT_EQ(lines.back(), waiting_line()) << what;
        lines.pop_back();
    }
    const std::vector<std::string> clean = split_lines(clean_stdout);
    ASSERT_LT(lines.size(), clean.size()) << what;
    EXPECT_TRUE(std::equal(lines.begin(), lines.end(), clean.begin())) << what << ":\n" << out;
}

class StoppedAt : public testing::TestWithParam<const char*> {};

TEST_P(StoppedAt, EveryKindOfPointSleepsTheAwakePanelAtTheNextSafePoint) {
    const std::string program = GetParam();
    const std::vector<std::string> clean = clean_log(program);
    ASSERT_FALSE(clean.empty());
    const std::vector<std::size_t> points = stop_points(clean);
    ASSERT_GT(points.size(), 50u);

    const std::string dir = empty_dir("stopped_at_" + program);
    std::vector<epd_test::ProgramStart> starts;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const std::string run = dir + std::to_string(points[i]);
        std::filesystem::create_directory(run);
        const int signal_number = kSignals[i % kSignals.size()];
        const char* name = signal_number == SIGINT ? "INT" : signal_number == SIGTERM ? "TERM" : "HUP";
        starts.push_back({.program = epd_test::virtual_program(program),
                          .env = {"EPD_VIRTUAL_OUT=" + run + "/out",
                                  "EPD_VIRTUAL_INTERRUPT=" + std::to_string(points[i]) + ":" + name},
                          .stdout_path = run + "/stdout",
                          .stderr_path = run + "/stderr"});
    }
    // The lgpio program mostly sleeps; the wiringPi one spins.
    const std::vector<epd_test::ProgramEnd> ends = epd_test::run_programs(starts, program == "lgpio" ? 48 : 2);

    for (std::size_t i = 0; i < points.size(); ++i) {
        const std::string run = dir + std::to_string(points[i]);
        const std::string what =
            program + " stopped after line " + std::to_string(points[i]) + " (" + clean[points[i] - 1] + ")";
        const int signal_number = kSignals[i % kSignals.size()];
        EXPECT_TRUE(ends[i].exited && ends[i].code == 128 + signal_number)
            << what << ": exit " << ends[i].code << ", signal " << ends[i].signal;
        const std::size_t lines = epd_test::lines_to_safe_point(clean, points[i]);
        expect_stopped_at(program, clean, lines, split_lines(read_file(run + "/out/wire.log")),
                          signal_number == SIGINT    ? "INT"
                          : signal_number == SIGTERM ? "TERM"
                                                     : "HUP",
                          what);
        expect_interruption_line(load_run(program).stdout_text, read_file(run + "/stdout"),
                                 epd_test::panel_after(clean, lines).awake, what,
                                 epd_test::waits_before_safe_point(clean, points[i], lines));
    }
}

INSTANTIATE_TEST_SUITE_P(Programs, StoppedAt, testing::Values("lgpio", "wiringpi"), epd_test::string_case_name);

// A stop on a link that was not set up sends the sleep command all the same,
// but cannot say the panel is asleep: without the chip the data/command line
// is never driven (0x10 0x01 arrive as two commands), without the SPI device
// or wiringPi nothing arrives (the spi-open run's events are the reset line,
// busy reads and pauses). The stop says "interrupted" alone.
struct NoLinkCase {
    const char* name;
    const char* program;
    const char* fault;
    int event;                              // the signal comes after it, the panel taken as awake
    std::vector<std::string> stdout_lines;  // the whole of standard output
    friend void PrintTo(const NoLinkCase& c, std::ostream* os) { *os << c.name; }
};

class StoppedWithoutALink : public testing::TestWithParam<NoLinkCase> {};

TEST_P(StoppedWithoutALink, SaysInterruptedAlone) {
    const NoLinkCase& c = GetParam();
    const std::string dir = empty_dir(std::string("no_link_") + c.name);
    const std::vector<epd_test::ProgramEnd> ends = epd_test::run_programs(
        {{.program = epd_test::virtual_program(c.program),
          .env = {"EPD_VIRTUAL_OUT=" + dir + "out", std::string("EPD_VIRTUAL_FAULTS=") + c.fault,
                  "EPD_VIRTUAL_INTERRUPT=" + std::to_string(c.event)},
          .stdout_path = dir + "stdout",
          .stderr_path = dir + "stderr"}},
        1);
    EXPECT_TRUE(ends[0].exited && ends[0].code == 130) << "exit " << ends[0].code << ", signal " << ends[0].signal;
    EXPECT_EQ(split_lines(read_file(dir + "stdout")), c.stdout_lines);
    const std::vector<std::string> log = split_lines(read_file(dir + "out/wire.log"));
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[log.size() - 2], "signal INT");
}

INSTANTIATE_TEST_SUITE_P(
    Faults, StoppedWithoutALink,
    testing::Values(NoLinkCase{"lgpio_chip_open", "lgpio", "chip-open", 100,
                               {"2.13inch epaper demo\r", "gpiochip0 open failed", "Init gpio for lgpio\r",
                                "out of counting", "e-Paper busy timeout!\r", "interrupted"}},
                    NoLinkCase{"lgpio_spi_open", "lgpio", "spi-open", 6,
                               {"2.13inch epaper demo\r", "open pi gpiochip", "Init gpio for lgpio\r",
                                "lgpio lib init failed! \r", "out of counting", "interrupted"}},
                    NoLinkCase{"wiringpi_setup", "wiringpi", "setup", 100,
                               {"2.13inch epaper demo\r", "Init gpio for wiringpi\r",
                                "wiringPi lib init failed! \r", "interrupted"}}),
    [](const testing::TestParamInfo<NoLinkCase>& info) { return std::string(info.param.name); });

// A value that is no event number (here 0 with an escape sequence after it)
// is refused in one line, its control character shown escaped, and the run
// goes to its end.
TEST(InterruptSetting, ARefusedOneIsSaidInOneLineWithItsControlCharactersShown) {
    const std::string dir = empty_dir("interrupt_zero");
    const std::vector<epd_test::ProgramEnd> ends =
        epd_test::run_programs({{.program = epd_test::virtual_program("wiringpi"),
                                 .env = {"EPD_VIRTUAL_OUT=" + dir + "out", "EPD_VIRTUAL_INTERRUPT=0\x1b[2J:TERM"},
                                 .stdout_path = dir + "stdout",
                                 .stderr_path = dir + "stderr"}},
                               1);
    EXPECT_TRUE(ends[0].exited && ends[0].code == 0) << "exit " << ends[0].code << ", signal " << ends[0].signal;
    const std::vector<std::string> err = split_lines(read_file(dir + "stderr"));
    ASSERT_EQ(err.size(), 2u) << read_file(dir + "stderr");
    EXPECT_EQ(err[0],
              "virtual board: EPD_VIRTUAL_INTERRUPT '0\\x1b[2J:TERM' ignored (N, N:INT, N:TERM, N:HUP or N:STOP; N from 1)");
    EXPECT_EQ(split_lines(read_file(dir + "stdout")).back(), "end");
}

// --- Real signals from outside ----------------------------------------------

struct Started {
    std::string dir;
    pid_t pid;
};

Started start(const std::string& program, const std::string& name, std::vector<std::string> env = {}) {
    const std::string dir = empty_dir(name);
    env.push_back("EPD_VIRTUAL_OUT=" + dir + "out");
    const pid_t pid = epd_test::start_program({.program = epd_test::virtual_program(program),
                                               .env = env,
                                               .stdout_path = dir + "stdout",
                                               .stderr_path = dir + "stderr"});
    return {dir, pid};
}

// The board opens wire.log at the program's first call of the GPIO library,
// after the program has installed its handler.
bool started_up(const Started& run) {
    return epd_test::wait_until([&] { return std::filesystem::exists(run.dir + "out/wire.log"); }, 20);
}

class RealSigint : public testing::TestWithParam<const char*> {};

// The board stops the program (SIGSTOP) in the middle of its first RAM
// transfer; the signal comes from outside while it is stopped, and takes
// effect when it goes on.
TEST_P(RealSigint, DuringARamTransferPutsThePanelToSleepAndExits130) {
    const std::string program = GetParam();
    const std::vector<std::string> clean = clean_log(program);
    const auto ram = std::find(clean.begin(), clean.end(), "cmd 24");
    ASSERT_NE(ram, clean.end());
    const std::size_t inside = static_cast<std::size_t>(ram - clean.begin()) + 1 + 1000;
    const Started run =
        start(program, "real_sigint_" + program, {"EPD_VIRTUAL_INTERRUPT=" + std::to_string(inside) + ":STOP"});
    ASSERT_TRUE(epd_test::wait_stopped(run.pid));
    ASSERT_EQ(kill(run.pid, SIGINT), 0);
    ASSERT_EQ(kill(run.pid, SIGCONT), 0);
    const epd_test::ProgramEnd end = epd_test::wait_program(run.pid);

    EXPECT_TRUE(end.exited && end.code == 130) << "exit " << end.code << ", signal " << end.signal;
    const std::vector<std::string> log = split_lines(read_file(run.dir + "out/wire.log"));
    const std::vector<std::string> body = without_end(log);
    ASSERT_GE(body.size(), 2u);
    const auto lines = static_cast<std::size_t>(
        std::mismatch(body.begin(), body.end(), clean.begin(), clean.end()).first - body.begin());
    EXPECT_TRUE(clean[lines - 1].starts_with("data ")) << "stopped at " << clean[lines - 1];
    EXPECT_TRUE(epd_test::at_safe_point(clean, lines)) << "line " << lines << ": " << clean[lines - 1];
    expect_stopped_at(program, clean, lines, log, "INT", program);
    EXPECT_TRUE(epd_test::panel_after(clean, lines).awake);
    // The board's summary says so, and the contact sheet holds the refreshes so far.
    const std::vector<std::string> err = split_lines(read_file(run.dir + "stderr"));
    ASSERT_FALSE(err.empty());
    EXPECT_NE(err.back().find(", panel asleep, glass "), std::string::npos) << err.back();
    EXPECT_NE(err.back().find("; interrupted by SIGINT; on a panel about "), std::string::npos) << err.back();
    EXPECT_NE(err.back().find(" s; wire.log and PNGs in "), std::string::npos) << err.back();
    EXPECT_EQ(std::filesystem::exists(run.dir + "out/contact-sheet.png"), epd_test::refreshes_in(clean, lines) > 0);
    expect_interruption_line(load_run(program).stdout_text, read_file(run.dir + "stdout"), true, program);
}

INSTANTIATE_TEST_SUITE_P(Programs, RealSigint, testing::Values("lgpio", "wiringpi"), epd_test::string_case_name);

using Clock = std::chrono::steady_clock;

// The lgpio program sleeps 3 s after its first panel cycle; the signal ends
// the sleep, and the panel, asleep already, is sent nothing more.
TEST(RealSignal, DuringMainsWaitEndsTheWaitAndSendsNothing) {
    const Started run = start("lgpio", "real_sigterm_wait");
    ASSERT_TRUE(started_up(run));
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    const auto sent = Clock::now();
    ASSERT_EQ(kill(run.pid, SIGTERM), 0);
    const epd_test::ProgramEnd end = epd_test::wait_program(run.pid);
    EXPECT_LT(Clock::now() - sent, std::chrono::milliseconds(1000));

    EXPECT_TRUE(end.exited && end.code == 143) << "exit " << end.code << ", signal " << end.signal;
    const std::vector<std::string> clean = clean_log("lgpio");
    const std::vector<std::string> log = split_lines(read_file(run.dir + "out/wire.log"));
    const std::size_t first_cycle =
        static_cast<std::size_t>(std::find(clean.begin(), clean.end(), "cmd 10") - clean.begin()) + 2;
    expect_stopped_at("lgpio", clean, first_cycle, log, "TERM", "lgpio");
    expect_interruption_line(load_run("lgpio").stdout_text, read_file(run.dir + "stdout"), false, "lgpio");
}

// With a panel whose busy line never falls, the first busy wait runs to the
// test build's limit; the stop comes after it, and before anything was sent.
TEST(RealSignal, LetsABusyWaitRunToItsLimit) {
    const Started run = start("lgpio", "real_sigint_busy", {"EPD_VIRTUAL_FAULTS=stuck-busy"});
    const auto started = Clock::now();
    ASSERT_TRUE(started_up(run));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ASSERT_EQ(kill(run.pid, SIGINT), 0);
    const epd_test::ProgramEnd end = epd_test::wait_program(run.pid);
    EXPECT_GE(Clock::now() - started, std::chrono::milliseconds(EPD_BUSY_TIMEOUT_MS));

    EXPECT_TRUE(end.exited && end.code == 130) << "exit " << end.code << ", signal " << end.signal;
    const std::vector<std::string> out = split_lines(read_file(run.dir + "stdout"));
    // The signal is said as soon as the wait sees it, with what is left of the limit.
    ASSERT_GE(out.size(), 3u);
    EXPECT_TRUE(out[out.size() - 3].starts_with("interrupted: waiting for the panel's refresh to end (at most ") &&
                out[out.size() - 3].ends_with(" s)"))
        << out[out.size() - 3];
    EXPECT_EQ(out[out.size() - 2], "e-Paper busy timeout!\r");
    EXPECT_EQ(out.back(), "interrupted");
    const std::vector<std::string> log = split_lines(read_file(run.dir + "out/wire.log"));
    EXPECT_EQ(std::count_if(log.begin(), log.end(), [](const std::string& line) { return line.starts_with("cmd "); }),
              0);
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[log.size() - 2], "signal INT");
}

// Whether `dir` holds a file whose name has `part` in it (a picture being
// written has its temporary name, a picture written its own).
bool holds_file_named(const std::string& dir, const std::string& part) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(dir, error))
        if (entry.path().filename().string().find(part) != std::string::npos) return true;
    return false;
}

// Waits, checking often, until the board has begun the contact sheet at the
// end of the run.
bool writing_the_sheet(const Started& run) {
    const auto limit = Clock::now() + std::chrono::seconds(20);
    while (!holds_file_named(run.dir + "out", "contact-sheet")) {
        if (Clock::now() > limit) return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

// After main's last safe point (the board writes the contact sheet at exit)
// a signal stops nothing: the run has finished, its record says so, and the
// exit status is 0.
TEST(RealSignal, AfterTheLastSafePointTheRunCountsAsFinished) {
    const Started run = start("wiringpi", "real_sigterm_at_exit");
    ASSERT_TRUE(writing_the_sheet(run));
    ASSERT_EQ(kill(run.pid, SIGTERM), 0);
    const epd_test::ProgramEnd end = epd_test::wait_program(run.pid);

    const RunRecord& clean = load_run("wiringpi");
    EXPECT_TRUE(end.exited && end.code == 0) << "exit " << end.code << ", signal " << end.signal;
    EXPECT_EQ(read_file(run.dir + "stdout"), clean.stdout_text);
    EXPECT_TRUE(split_lines(read_file(run.dir + "out/wire.log")) == clean.wire_log)
        << "wire.log is not the clean run's: " << split_lines(read_file(run.dir + "out/wire.log")).rbegin()[1];
    const std::vector<std::string> err = split_lines(read_file(run.dir + "stderr"));
    ASSERT_FALSE(err.empty());
    EXPECT_EQ(err.back().find("interrupted"), std::string::npos) << err.back();
}

// A second signal ends the program at once, even while the board writes the
// contact sheet after the orderly stop: no picture of the sheet's name is
// left cut short, and the next run takes the directory as usual.
TEST(RealSignal, ASecondOneWhileTheSheetIsWrittenLeavesNoCutFileAndTheDirectoryFree) {
    const std::vector<std::string> clean = clean_log("wiringpi");
    const std::size_t late = clean.size() - 10;  // in the last white fill
    const Started run =
        start("wiringpi", "real_second_signal_at_exit", {"EPD_VIRTUAL_INTERRUPT=" + std::to_string(late) + ":TERM"});
    ASSERT_TRUE(writing_the_sheet(run));
    ASSERT_EQ(kill(run.pid, SIGTERM), 0);
    const epd_test::ProgramEnd end = epd_test::wait_program(run.pid);
    ASSERT_FALSE(end.exited) << "the second signal came too late: exit " << end.code;
    EXPECT_EQ(end.signal, SIGTERM);
    const std::string sheet = run.dir + "out/contact-sheet.png";
    epd_pictures::RgbaPicture picture;
    EXPECT_TRUE(!std::filesystem::exists(sheet) || epd_pictures::read_png(sheet, picture))
        << "a cut contact sheet of " << std::filesystem::file_size(sheet) << " bytes";

    const epd_test::ProgramEnd next_end =
        epd_test::wait_program(epd_test::start_program({.program = epd_test::virtual_program("wiringpi"),
                                                        .env = {"EPD_VIRTUAL_OUT=" + run.dir + "out"},
                                                        .stdout_path = run.dir + "next.stdout",
                                                        .stderr_path = run.dir + "next.stderr"}));
    EXPECT_TRUE(next_end.exited && next_end.code == 0) << "exit " << next_end.code;
    const std::vector<std::string> err = split_lines(read_file(run.dir + "next.stderr"));
    ASSERT_EQ(err.size(), 1u) << read_file(run.dir + "next.stderr");
    EXPECT_TRUE(err[0].ends_with("; wire.log and PNGs in " + run.dir + "out")) << err[0];
    EXPECT_TRUE(split_lines(read_file(run.dir + "out/wire.log")) == load_run("wiringpi").wire_log);
    EXPECT_TRUE(epd_pictures::read_png(sheet, picture));
    EXPECT_FALSE(holds_file_named(run.dir + "out", ".part-")) << "a temporary picture is left";
}

TEST(RealSignal, ASecondOneEndsTheProgramAtOnce) {
    const Started run = start("lgpio", "real_second_signal", {"EPD_VIRTUAL_FAULTS=stuck-busy"});
    const auto started = Clock::now();
    ASSERT_TRUE(started_up(run));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_EQ(kill(run.pid, SIGINT), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_EQ(kill(run.pid, SIGTERM), 0);
    const epd_test::ProgramEnd end = epd_test::wait_program(run.pid);
    EXPECT_LT(Clock::now() - started, std::chrono::milliseconds(EPD_BUSY_TIMEOUT_MS));
    EXPECT_FALSE(end.exited);
    EXPECT_EQ(end.signal, SIGTERM);
}

}  // namespace

namespace {

// --- A signal during the Raspberry Pi 5 test ----------------------------------

struct Pi5TestCase {
    const char* name;
    bool whole_group;  // the signal goes to the program's process group (Ctrl-C), or to the program alone
    int signal_number;
    const char* signal_name;
    std::string stdout_text;
    friend void PrintTo(const Pi5TestCase& c, std::ostream* os) { *os << c.name; }
};

class SignalDuringThePi5Test : public testing::TestWithParam<Pi5TestCase> {};

// The test's pipeline takes a second to answer (a slow cat on a Pi 5). A
// signal to the program alone lets it answer, and the stop follows set-up; a
// Ctrl-C ends the pipeline too, which then decides nothing, and no chip is
// opened. Either way the board's record names the signal.
TEST_P(SignalDuringThePi5Test, StopsAfterSetUpAndIsRecorded) {
    const Pi5TestCase& c = GetParam();
    const std::string dir = empty_dir(std::string("pi5_test_") + c.name);
    const std::string started = dir + "cat-started";
    const pid_t pid =
        epd_test::start_program({.program = epd_test::virtual_program("lgpio"),
                                 .env = {"EPD_VIRTUAL_OUT=" + dir + "out", "EPD_VIRTUAL_CALLS=" + dir + "calls",
                                         "EPD_VIRTUAL_BOARD=pi5", "EPD_TEST_CAT_STARTED=" + started},
                                 .stdout_path = dir + "stdout",
                                 .stderr_path = dir + "stderr",
                                 .fake_bin = std::string(EPD_FAKE_BIN_PI4) + "/../pi5_slow",
                                 .own_process_group = true});
    ASSERT_TRUE(epd_test::wait_until([&] { return std::filesystem::exists(started); }, 20));
    ASSERT_EQ(kill(c.whole_group ? -pid : pid, c.signal_number), 0);
    const epd_test::ProgramEnd end = epd_test::wait_program(pid);

    EXPECT_TRUE(end.exited && end.code == 128 + c.signal_number) << "exit " << end.code << ", signal " << end.signal;
    EXPECT_EQ(read_file(dir + "stdout"), c.stdout_text);
    const std::vector<std::string> calls = split_lines(read_file(dir + "calls"));
    const auto opened = std::find_if(calls.begin(), calls.end(),
                                     [](const std::string& call) { return call.starts_with("lgGpiochipOpen("); });
    if (c.whole_group) {
        EXPECT_EQ(opened, calls.end()) << "a chip was chosen: " << *opened;
    } else {
        ASSERT_NE(opened, calls.end());
        EXPECT_EQ(*opened, "lgGpiochipOpen(4)");
    }
    const std::vector<std::string> log = split_lines(read_file(dir + "out/wire.log"));
    EXPECT_EQ(std::count_if(log.begin(), log.end(), [](const std::string& line) { return line.starts_with("cmd "); }),
              0);
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[log.size() - 2], std::string("signal ") + c.signal_name);
    const std::vector<std::string> err = split_lines(read_file(dir + "stderr"));
    ASSERT_FALSE(err.empty());
    EXPECT_NE(err.back().find(std::string("; interrupted by SIG") + c.signal_name + ";"), std::string::npos)
        << err.back();
}

INSTANTIATE_TEST_SUITE_P(
    Programs, SignalDuringThePi5Test,
    testing::Values(Pi5TestCase{"sigterm_to_the_program", false, SIGTERM, "TERM",
                                "2.13inch epaper demo\r\nopen pi 5 gpiochip\nInit gpio for lgpio\r\ninterrupted\n"},
                    Pi5TestCase{"ctrl_c_to_the_group", true, SIGINT, "INT",
                                "2.13inch epaper demo\r\nThe Raspberry PI model is not determine!\n"
                                "Init gpio for lgpio\r\ninterrupted\n"}),
    [](const testing::TestParamInfo<Pi5TestCase>& info) { return std::string(info.param.name); });

}  // namespace
