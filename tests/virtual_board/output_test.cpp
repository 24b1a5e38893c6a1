// The files of a run: PNGs, wire.log, the summary on stderr, and the start
// from the environment in a program.
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "board_link.h"
#include "death_test_style.h"
#include "outputs/abrupt_end.h"
#include "outputs/glass_png.h"
#include "outputs/out_dir.h"
#include "outputs/output_file.h"
#include "png_file.h"
#include "test_files.h"

namespace {

namespace fs = std::filesystem;
using epd_test::read_file;
using vboard::Glass;
using vboard::Ink;

// An 8-bit RGB PNG of any size, white but for pixel (0, 0).
void write_rgb_png(const std::string& path, int width, int height, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    std::vector<std::uint8_t> rgb(3 * static_cast<std::size_t>(width) * height, 255);
    rgb[0] = r, rgb[1] = g, rgb[2] = b;
    ASSERT_TRUE(epd_pictures::write_rgb_png(path, width, height, rgb));
}

TEST(Png, RoundTripKeepsEveryPixel) {
    Glass glass{};
    for (int i = 0; i < static_cast<int>(glass.size()); ++i) glass[i] = static_cast<Ink>((i / 7 + i % 5) % 3);
    const std::string path = epd_test::tmp_dir() + "vboard_round_trip.png";
    ASSERT_TRUE(vboard::write_glass_png(path, glass));
    Glass back{};
    back.fill(Ink::Red);
    ASSERT_TRUE(vboard::read_glass_png(path, back));
    EXPECT_EQ(back, glass);
}

TEST(Png, ReadRefusesWhatIsNotAGlassPicture) {
    Glass glass{};
    glass.fill(Ink::Black);
    const Glass untouched = glass;
    const std::string dir = epd_test::tmp_dir();
    EXPECT_FALSE(vboard::read_glass_png(dir + "vboard_missing.png", glass));

    std::ofstream(dir + "vboard_not_a.png") << "plain text";
    EXPECT_FALSE(vboard::read_glass_png(dir + "vboard_not_a.png", glass));

    write_rgb_png(dir + "vboard_small.png", 10, 10, 0, 0, 0);
    EXPECT_FALSE(vboard::read_glass_png(dir + "vboard_small.png", glass));

    write_rgb_png(dir + "vboard_grey.png", vboard::kGlassWidth, vboard::kGlassHeight, 128, 128, 128);
    EXPECT_FALSE(vboard::read_glass_png(dir + "vboard_grey.png", glass));

    // The same file with a true red pixel is a glass picture.
    write_rgb_png(dir + "vboard_red.png", vboard::kGlassWidth, vboard::kGlassHeight, 255, 0, 0);
    EXPECT_EQ(glass, untouched);
    ASSERT_TRUE(vboard::read_glass_png(dir + "vboard_red.png", glass));
    EXPECT_EQ(glass[0], Ink::Red);
    EXPECT_EQ(glass[1], Ink::White);
}

TEST(WireLog, HasOneLineAnEventAndTheEndLine) {
    const std::string dir = epd_test::fresh_dir("vboard_wire_log");
    vboard::Options options;
    options.out_dir = dir;
    auto link = vboard_test::fresh_board(options);
    link.reset_pulse();
    link.wait_busy();
    link.cmd(0x12);
    link.wait_busy();
    lguSleep(0.01);
    link.address(0x03, 0, 15, 0, 249, 0, 0);
    link.cmd(0x24, {0x00});
    link.refresh(0xF7);
    link.cmd(0x10, {0x01});
    link.cmd(0x12);
    testing::internal::CaptureStderr();
    vboard::finish();
    vboard::finish();  // idempotent
    const std::string summary = testing::internal::GetCapturedStderr();

    const std::string expected =
        "reset 0\nreset 1\nreset 0\nreset 1\nbusy\ncmd 12\nbusy\nsleep 10\n"
        "cmd 11\ndata 03\ncmd 44\ndata 00\ndata 0F\ncmd 45\ndata 00\ndata 00\ndata F9\ndata 00\n"
        "cmd 4E\ndata 00\ncmd 4F\ndata 00\ndata 00\ncmd 24\ndata 00\n"
        "cmd 22\ndata F7\ncmd 20\nrefresh F7 refresh-001.png\n"
        "note refresh F7 shows RAM never written (its contents unknown) (once)\nbusy\ncmd 10\ndata 01\n"
        "cmd 12\nviolation cmd 12 while asleep\n"
        "end refreshes=1 violations=1 notes=1 asleep=yes glass=mixed\n";
    EXPECT_EQ(read_file(dir + "/wire.log"), expected);
    // 10 ms after 0x12, the 10 ms sleep, 15 s of the full refresh.
    EXPECT_EQ(
        summary,
        "virtual board: 1 refresh, 1 violation, 1 note (not faults: what the datasheet leaves open; in wire.log's "
        "note lines), panel asleep, glass mixed; on a panel about 15 s; "
        "wire.log and PNGs in " +
            dir + "\n");

    Glass png{};
    ASSERT_TRUE(vboard::read_glass_png(dir + "/refresh-001.png", png));
    EXPECT_EQ(png, vboard::glass());
    // A RAM never written reads as 0 bits: everything the one byte did not cover is black too.
    EXPECT_EQ(std::count(png.begin(), png.end(), Ink::Black), vboard::kGlassWidth * vboard::kGlassHeight);
}

// The time on a panel is the model's: it times a fast refresh as a full one,
// as the datasheet gives neither a time, and says so where it prints it.
TEST(Summary, SaysThatAFastRefreshIsTimedAsAFullOne) {
    struct Case {
        std::uint8_t control;
        const char* time;
    };
    for (const Case& c : {Case{0xF7, "on a panel about 15 s; "},
                          Case{0xC7,
                               "on a panel about 15 s (each fast refresh timed as a full one: the datasheet gives "
                               "no refresh time); "}}) {
        SCOPED_TRACE(c.control);
        vboard::Options options;
        options.out_dir = epd_test::fresh_dir("vboard_summary_time");
        auto link = vboard_test::fresh_board(options);
        link.reset_pulse();
        link.wait_busy();
        link.address(0x03, 0, 15, 0, 249, 0, 0);
        link.cmd(0x24, {0x00});
        link.refresh(c.control);
        link.cmd(0x10, {0x01});
        testing::internal::CaptureStderr();
        vboard::finish();
        const std::string summary = testing::internal::GetCapturedStderr();
        EXPECT_NE(summary.find(c.time), std::string::npos) << summary;
    }
}

// A run with violations of three kinds and two refreshes, through
// the lgpio link into a board started with `options`; its stderr summary.
std::string run_with_violations(const vboard::Options& options) {
    auto link = vboard_test::fresh_board(options);
    link.reset_pulse();
    link.wait_busy();
    link.data({0x05});       // data with no command
    link.cmd(0x44, {0x00});  // one data byte of two
    link.address(0x03, 0, 15, 0, 249, 0, 0);
    link.cmd(0x24, {0x0F, 0xF0});
    link.refresh(0xF7);
    link.cmd(0x26, {0x55});
    link.refresh(0xFF);
    link.cmd(0x10, {0x01});
    link.cmd(0x12);  // while asleep
    testing::internal::CaptureStderr();
    vboard::finish();
    return testing::internal::GetCapturedStderr();
}

TEST(WireLog, IsTheSameWhetherTheTraceIsKeptInMemoryOrNot) {
    vboard::Options kept;
    kept.out_dir = epd_test::fresh_dir("vboard_trace_kept");
    const std::string kept_summary = run_with_violations(kept);
    ASSERT_FALSE(vboard::events().empty());

    vboard::Options not_kept;
    not_kept.out_dir = epd_test::fresh_dir("vboard_trace_not_kept");
    not_kept.keep_events = false;
    const std::string summary = run_with_violations(not_kept);
    EXPECT_TRUE(vboard::events().empty());
    EXPECT_TRUE(vboard::event_times().empty());

    const std::string log = read_file(not_kept.out_dir + "/wire.log");
    EXPECT_EQ(log, read_file(kept.out_dir + "/wire.log"));
    EXPECT_NE(log.find("violation data 05 with no command\n"), std::string::npos) << log;
    EXPECT_NE(log.find("end refreshes=2 violations=3 "), std::string::npos) << log;
    for (const char* file : {"refresh-001.png", "refresh-002.png", "contact-sheet.png"})
        EXPECT_EQ(read_file(not_kept.out_dir + "/" + file), read_file(kept.out_dir + "/" + file)) << file;
    EXPECT_EQ(summary.substr(0, summary.find(';')), kept_summary.substr(0, kept_summary.find(';')));
}

TEST(WireLog, NoOutputsAndNoKeptTraceStillCountViolationsAndRefreshes) {
    vboard::Options options;
    options.keep_events = false;
    const std::string summary = run_with_violations(options);
    EXPECT_EQ(summary.substr(0, summary.find(';')),
              "virtual board: 2 refreshes, 3 violations, 3 notes (not faults: what the datasheet leaves open), panel "
              "asleep, glass mixed")
        << "without an out directory there is no wire.log to read the notes in";
    EXPECT_EQ(vboard::refresh_glasses().size(), 2u);
}

volatile std::sig_atomic_t g_interrupted = 0;

// The number of the step (from 1) of a fixed run after which the board raised
// SIGUSR1, chosen to come right after event number `event`; 0 if none did.
int step_of_interrupt(bool keep_events, std::size_t event) {
    vboard::Options options;
    options.keep_events = keep_events;
    options.interrupt_after_events = event;
    options.interrupt_signal = SIGUSR1;
    g_interrupted = 0;
    const auto previous = std::signal(SIGUSR1, [](int) { g_interrupted = 1; });
    auto link = vboard_test::fresh_board(options);
    int step = 0, found = 0;
    std::vector<std::size_t> events_after{0};  // events kept after each step
    const auto after = [&] {
        ++step;
        if (g_interrupted && found == 0) found = step;
        events_after.push_back(vboard::events().size());
    };
    after();  // the link's set-up
    link.reset_pulse(), after();
    for (std::uint8_t byte = 0; byte < 12; ++byte) link.cmd(0x24, {byte}), after();
    link.refresh(0xF7), after();
    vboard::finish();
    std::signal(SIGUSR1, previous);
    if (keep_events && found != 0) {  // the step that added event number `event`
        EXPECT_LT(events_after[static_cast<std::size_t>(found) - 1], event);
        EXPECT_GE(events_after[static_cast<std::size_t>(found)], event);
    }
    return found;
}

TEST(Interrupt, ComesAfterTheChosenEventWhetherTheTraceIsKeptOrNot) {
    for (std::size_t event : {1u, 2u, 5u, 6u, 27u, 30u}) {
        const int kept = step_of_interrupt(true, event);
        EXPECT_NE(kept, 0) << "event " << event;
        EXPECT_EQ(step_of_interrupt(false, event), kept) << "event " << event;
    }
    EXPECT_EQ(step_of_interrupt(false, 0), 0);
    EXPECT_EQ(step_of_interrupt(false, 10000), 0);
}

TEST(WireLog, EachEventPrintsInItsForm) {
    using vboard::EventKind;
    const std::vector<std::pair<vboard::Event, std::string>> cases = {
        {{EventKind::Reset, 0, ""}, "reset 0"},
        {{EventKind::Reset, 1, ""}, "reset 1"},
        {{EventKind::Cmd, 0x0A, ""}, "cmd 0A"},
        {{EventKind::Data, 0xFF, ""}, "data FF"},
        {{EventKind::Busy, 0, ""}, "busy"},
        {{EventKind::Sleep, 1500, ""}, "sleep 1500"},
        {{EventKind::Refresh, 0xC7, "refresh-012.png"}, "refresh C7 refresh-012.png"},
        {{EventKind::Violation, 0, "data 05 with no command"}, "violation data 05 with no command"},
        {{EventKind::Note, 1, "cmd 22 value F4 is not in the datasheet's table"},
         "note cmd 22 value F4 is not in the datasheet's table (once)"},
        {{EventKind::Note, 5, "row window"}, "note row window (5 times)"},
        {{EventKind::Signal, SIGTERM, ""}, "signal TERM"},
    };
    for (const auto& [event, line] : cases) EXPECT_EQ(vboard::log_line(event), line);
}

// A file the board writes as it goes is one run's alone: a second writer of
// the same file (another run, or another output of this one) is refused
// before it empties it, and the first keeps writing. Only a regular file or
// /dev/null is opened, without blocking.
TEST(OutputFile, IsHeldByOneWriterAndOnlyARegularFileOrDevNull) {
    const std::string dir = epd_test::fresh_dir("output_file_writers") + "/";
    fs::create_directories(dir);
    vboard::detail::OutputFile first;
    ASSERT_TRUE(first.open(dir + "trace"));
    first.append("first line\n");
    first.flush();
    vboard::detail::OutputFile second;
    EXPECT_FALSE(second.open(dir + "trace"));
    EXPECT_EQ(second.error(), "another run writes it");
    first.append("second line\n");
    first.close();
    EXPECT_EQ(read_file(dir + "trace"), "first line\nsecond line\n");
    EXPECT_TRUE(second.open(dir + "trace")) << "the file is free again once closed";
    second.close();
    EXPECT_EQ(read_file(dir + "trace"), "");

    ASSERT_EQ(mkfifo((dir + "fifo").c_str(), 0600), 0);
    vboard::detail::OutputFile other;
    EXPECT_FALSE(other.open(dir + "fifo"));
    EXPECT_EQ(other.error(), "a FIFO, not a regular file");
    EXPECT_TRUE(other.open("/dev/null"));
    vboard::detail::OutputFile another_null;
    EXPECT_TRUE(another_null.open("/dev/null")) << "/dev/null is not held";
}

// The reason is said with the path as the settings' echoes show it: a
// newline or an escape sequence in a name cannot split the line or reach the
// terminal.
TEST(OutputFile, FailureNamesThePathWithItsControlCharactersShown) {
    const std::string dir = epd_test::fresh_dir("output_file_control_characters") + "/";
    fs::create_directories(dir);
    ASSERT_EQ(mkfifo((dir + "a\nb\x1b[2J").c_str(), 0600), 0);
    vboard::detail::OutputFile file;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(file.open(dir + "a\nb\x1b[2J"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "virtual board: " + dir + "a\\nb\\x1b[2J: a FIFO, not a regular file\n");
}

// A signal that ends the process at once finds each open file's buffered
// whole lines written and the lock file removed; a file saved so and the
// process going on after all loses and repeats nothing.
TEST(AbruptEnd, SavesTheOpenFilesWholeLinesAndRemovesTheLock) {
    const std::string dir = epd_test::fresh_dir("abrupt_end") + "/";
    fs::create_directories(dir);
    vboard::detail::OutputFile log;
    ASSERT_TRUE(log.open(dir + "log"));
    log.append("one\ntwo\npar");
    vboard::detail::OutDirLock lock;
    std::string reason;
    ASSERT_TRUE(lock.take(dir + "out", reason)) << reason;
    ASSERT_TRUE(fs::exists(dir + "out/.virtual-board.lock"));

    vboard::detail::abrupt_end::save_files();
    EXPECT_EQ(read_file(dir + "log"), "one\ntwo\n");
    vboard::detail::abrupt_end::remove_locks();
    EXPECT_FALSE(fs::exists(dir + "out/.virtual-board.lock"));

    log.append("tial\n");
    log.close();
    EXPECT_EQ(read_file(dir + "log"), "one\ntwo\npartial\n");
    vboard::detail::abrupt_end::save_files();  // a closed file is no longer saved
    EXPECT_EQ(read_file(dir + "log"), "one\ntwo\npartial\n");
}

// A child forked during a run ends nothing of it: its finish, its signal
// handler's write-out and its exit (the board's files destroyed with their
// buffers) write no byte, remove no lock and print no summary; the parent's
// run ends as if there had been no child.
TEST(ForkedChild, EndsNothingOfItsParentsRun) {
    const std::string dir = epd_test::fresh_dir("vboard_forked_child");
    vboard::Options options;
    options.out_dir = dir;
    auto link = vboard_test::fresh_board(options);
    link.reset_pulse();
    link.wait_busy();
    link.cmd(0x12);
    link.wait_busy();
    std::fflush(nullptr);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        alarm(10);
        const int quiet = ::open("/dev/null", O_WRONLY);
        if (quiet >= 0) dup2(quiet, STDERR_FILENO);
        vboard::detail::abrupt_end::save_files();
        vboard::detail::abrupt_end::remove_locks();
        vboard::finish();
        std::exit(0);  // the board and its files are destroyed here, in the child
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_TRUE(fs::exists(dir + "/.virtual-board.lock")) << "the child removed its parent's lock";
    EXPECT_EQ(read_file(dir + "/wire.log"), "") << "the child wrote its copy of the buffered lines";

    link.cmd(0x10, {0x01});
    testing::internal::CaptureStderr();
    vboard::finish();
    EXPECT_NE(testing::internal::GetCapturedStderr().find("virtual board: 0 refreshes"), std::string::npos);
    EXPECT_EQ(read_file(dir + "/wire.log"),
              "reset 0\nreset 1\nreset 0\nreset 1\nbusy\ncmd 12\nbusy\ncmd 10\ndata 01\n"
              "end refreshes=0 violations=0 notes=0 asleep=yes glass=white\n");
    EXPECT_FALSE(fs::exists(dir + "/.virtual-board.lock"));
}

volatile std::sig_atomic_t handled_signals = 0;
extern "C" void count_unless_held(int signal_number) {
    if (vboard::detail::abrupt_end::hold_or_forward(signal_number)) return;
    handled_signals = handled_signals + 1;
}

// A stop signal that comes while a file is being changed waits for the end of
// that change (the outermost section), then is taken as usual.
TEST(AbruptEnd, ASignalInsideAFileSectionIsHeldUntilTheSectionEnds) {
    struct sigaction action {};
    struct sigaction before {};
    action.sa_handler = count_unless_held;
    sigemptyset(&action.sa_mask);
    ASSERT_EQ(sigaction(SIGUSR1, &action, &before), 0);
    handled_signals = 0;
    {
        const vboard::detail::FileSection outer;
        {
            const vboard::detail::FileSection inner;
            std::raise(SIGUSR1);
            EXPECT_EQ(handled_signals, 0);
        }
        EXPECT_EQ(handled_signals, 0) << "taken inside the outer section";
    }
    EXPECT_EQ(handled_signals, 1);
    std::raise(SIGUSR1);
    EXPECT_EQ(handled_signals, 2) << "outside a section a signal is taken at once";
    sigaction(SIGUSR1, &before, nullptr);
}

volatile std::sig_atomic_t handled_on_writer = 0;
pthread_t writer_thread{};
extern "C" void note_the_thread_unless_forwarded(int signal_number) {
    if (vboard::detail::abrupt_end::hold_or_forward(signal_number)) return;
    if (pthread_equal(pthread_self(), writer_thread)) handled_on_writer = handled_on_writer + 1;
}

// A signal taken on another thread (lgpio's, a picture decoder's) is sent on
// to the thread that writes the files, and handled there alone.
TEST(AbruptEnd, ASignalOnAnotherThreadIsHandledOnTheWritersThread) {
    struct sigaction action {};
    struct sigaction before {};
    action.sa_handler = note_the_thread_unless_forwarded;
    sigemptyset(&action.sa_mask);
    ASSERT_EQ(sigaction(SIGUSR2, &action, &before), 0);
    writer_thread = pthread_self();
    vboard::detail::abrupt_end::set_writer_thread();
    handled_on_writer = 0;
    std::thread other([] { pthread_kill(pthread_self(), SIGUSR2); });
    other.join();
    for (int wait = 0; wait < 1000 && handled_on_writer == 0; ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(handled_on_writer, 1);
    sigaction(SIGUSR2, &before, nullptr);
}

TEST(OutDir, IsCreatedAndClearedOfAnEarlierRunsPictures) {
    const std::string dir = epd_test::fresh_dir("vboard_out_dir") + "/nested";
    fs::create_directories(dir);
    std::ofstream(dir + "/refresh-007.png") << "old";
    std::ofstream(dir + "/refresh-1000.png") << "old";
    std::ofstream(dir + "/notes.txt") << "kept";
    // Left by a run killed while it wrote its pictures.
    std::ofstream(dir + "/.contact-sheet.png.part-99-0") << "cut";
    std::ofstream(dir + "/.refresh-003.png.part-99-1") << "cut";
    std::ofstream(dir + "/.notes.txt.part-99-2") << "kept";
    vboard::Options options;
    options.out_dir = dir;
    vboard::reset(options);
    EXPECT_FALSE(fs::exists(dir + "/refresh-007.png"));
    EXPECT_FALSE(fs::exists(dir + "/refresh-1000.png"));
    EXPECT_TRUE(fs::exists(dir + "/notes.txt"));
    EXPECT_FALSE(fs::exists(dir + "/.contact-sheet.png.part-99-0"));
    EXPECT_FALSE(fs::exists(dir + "/.refresh-003.png.part-99-1"));
    EXPECT_TRUE(fs::exists(dir + "/.notes.txt.part-99-2"));
    EXPECT_TRUE(fs::exists(dir + "/wire.log"));
    testing::internal::CaptureStderr();
    vboard::finish();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(read_file(dir + "/wire.log"), "end refreshes=0 violations=0 notes=0 asleep=no glass=white\n");
}

// In a program the first stand-in call starts the board from the environment
// and the end of the process finishes it. The statement runs in a fresh
// process, where no test has reset the board.
TEST(EnvironmentStartDeathTest, FirstCallReadsTheEnvironmentAndExitFinishes) {
    GTEST_FLAG_SET(death_test_style, epd_test::kDeathTestStyle);
    const std::string dir = epd_test::fresh_dir("vboard_environment");
    const std::string calls = dir + "-calls.txt";
    EXPECT_EXIT(
        {
            setenv("EPD_VIRTUAL_OUT", dir.c_str(), 1);
            setenv("EPD_VIRTUAL_FAULTS", "no-panel", 1);
            setenv("EPD_VIRTUAL_CALLS", calls.c_str(), 1);
            const int chip = lgGpiochipOpen(0);
            lgGpioClaimInput(chip, LG_SET_PULL_UP, 24);
            std::exit(lgGpioRead(chip, 24) == 1 ? 0 : 1);  // no panel: the pull-up
        },
        testing::ExitedWithCode(0),
        "^virtual board: faults no-panel; busy reads its pull: with a pull-up, busy waits run to the .* limit; calls "
        "recorded in .*environment-calls.txt\n"
        "virtual board: 0 refreshes, 0 violations, 0 notes, panel awake, glass white; on a panel about 0 s; "
        "wire.log and PNGs in .*environment\n$");
    EXPECT_EQ(read_file(dir + "/wire.log"), "end refreshes=0 violations=0 notes=0 asleep=no glass=white\n");
    EXPECT_EQ(read_file(calls), "lgGpiochipOpen(0)\nlgGpioClaimInput(0, 32, 24)\nlgGpioRead(0, 24)\n");
}

// A busy wait that the board holds high for longer than busy_note_after is
// said once on stderr, with what holds it and the programs' limit; each wait
// (busy reads with nothing else between them) is timed on its own.
TEST(LongBusyWait, IsSaidOnceAWait) {
    vboard::Options options;
    options.faults = vboard::kFaultStuckBusy;
    options.busy_note_after = std::chrono::milliseconds(40);
    auto link = vboard_test::fresh_board(options);
    const auto wait_for = [&](int ms) {
        link.cmd(0x12);
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < until) link.read_busy();
    };
    testing::internal::CaptureStderr();
    wait_for(100);
    wait_for(20);  // shorter than the note's time
    wait_for(100);
    const std::vector<std::string> lines = epd_test::split_lines(testing::internal::GetCapturedStderr());
    ASSERT_EQ(lines.size(), 2u);
    for (const std::string& line : lines) {
        EXPECT_TRUE(line.starts_with("virtual board: busy held high for ")) << line;
        EXPECT_NE(line.find(" (fault stuck-busy); the program's "), std::string::npos) << line;
        EXPECT_NE(line.find(" limit ends the wait in "), std::string::npos) << line;
    }
}

}  // namespace
