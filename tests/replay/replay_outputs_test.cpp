// epaper_replay's outputs and its ends: an out directory that cannot take the
// files, or that holds the capture itself; a file-size limit; a stop signal
// and the staging that a killed run left; endless input; the memory a long
// capture takes; the escaping of arguments; huge and compressed times.
#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "capture_writer.h"
#include "replay.h"
#include "replay_run.h"
#include "test_files.h"
#include "vcd_reader.h"

namespace {

namespace fs = std::filesystem;
using replay_test::CaptureWriter;
using replay_test::Dialect;
using replay_test::run_replay;

std::string good_capture(int refreshes = 1) {
    CaptureWriter writer(Dialect::Board);
    writer.refresh_stream();
    for (int i = 1; i < refreshes; ++i) {
        writer.command(0x20);
        writer.busy(1'000'000'000'000);
    }
    return writer.text();
}

std::vector<std::string> names_in(const std::string& dir) {
    std::vector<std::string> names;
    std::error_code code;
    for (const auto& entry : fs::directory_iterator(dir, code)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// --- The out directory ------------------------------------------------------

struct OwnInputCase {
    const char* name;
    const char* file;  // where in the out directory the capture is
    // The path that names it, through a link made beside the out directory
    // when given: "symlink" or "hard".
    const char* link;
    friend void PrintTo(const OwnInputCase& c, std::ostream* os) { *os << c.name; }
};

const OwnInputCase kOwnInput[] = {
    {"wire_log", "wire.log", nullptr},
    {"refresh_png", "refresh-005.png", nullptr},
    {"contact_sheet", "contact-sheet.png", nullptr},
    {"by_another_spelling", "../out/./wire.log", nullptr},
    {"a_link_to_wire_log", "wire.log", "symlink"},
    {"a_hard_link_of_wire_log", "wire.log", "hard"},
};

class ReplayOwnInput : public testing::TestWithParam<OwnInputCase> {};

TEST_P(ReplayOwnInput, IsRefusedAndLeftAsItWas) {
    const OwnInputCase& c = GetParam();
    const std::string dir = epd_test::fresh_dir(std::string("replay-own-") + c.name);
    const std::string out = dir + "/out";
    fs::create_directories(out);
    const std::string text = good_capture();
    const std::string file = out + "/" + c.file;
    ASSERT_TRUE(replay_test::write_file(file, text));
    std::string named = file;
    if (c.link != nullptr) {
        named = dir + "/capture.vcd";
        if (std::string(c.link) == "symlink")
            fs::create_symlink(file, named);
        else
            fs::create_hard_link(file, named);
    }
    const auto run = run_replay({"--out", out, named});
    EXPECT_EQ(run.code, epd_replay::kExitBadInput);
    EXPECT_NE(run.err.find("is the capture itself; nothing written"), std::string::npos) << run.err;
    EXPECT_EQ(epd_test::read_file(file), text);
    EXPECT_EQ(names_in(out), std::vector<std::string>{fs::path(file).filename().string()});
}

INSTANTIATE_TEST_SUITE_P(Places, ReplayOwnInput, testing::ValuesIn(kOwnInput),
                         [](const testing::TestParamInfo<OwnInputCase>& info) { return std::string(info.param.name); });

TEST(ReplayOutDir, ThatTakesNoFilesExitsTwo) {
    const std::string dir = epd_test::fresh_dir("replay-no-files");
    fs::create_directories(dir);
    const std::string capture = dir + "/capture.vcd";
    ASSERT_TRUE(replay_test::write_file(capture, good_capture()));

    // A regular file and /dev/null are no directories: refused before reading.
    ASSERT_TRUE(replay_test::write_file(dir + "/file", "the user's"));
    for (const std::string& out : {dir + "/file", std::string("/dev/null")}) {
        const auto run = run_replay({"--out", out, capture});
        EXPECT_EQ(run.code, epd_replay::kExitBadInput) << out;
        EXPECT_EQ(run.err, "epaper_replay: --out " + out + ": Not a directory; nothing written\n");
        EXPECT_EQ(run.out, "");
    }
    EXPECT_EQ(epd_test::read_file(dir + "/file"), "the user's");

    // Another run holds the out directory's lock until the end.
    const std::string out = dir + "/out";
    fs::create_directories(out);
    const int lock = ::open((out + "/.virtual-board.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(::flock(lock, LOCK_EX | LOCK_NB), 0);
    const auto held = run_replay({"--out", out, capture});
    ::close(lock);
    EXPECT_EQ(held.code, epd_replay::kExitBadInput);
    EXPECT_NE(held.err.find("; no files written (" + out + ": another run holds it)\n"), std::string::npos) << held.err;
    EXPECT_EQ(names_in(out), std::vector<std::string>{".virtual-board.lock"});
    EXPECT_EQ(names_in(dir), (std::vector<std::string>{"capture.vcd", "file", "out"}));
}

// --- A file-size limit -------------------------------------------------------

// RLIMIT_FSIZE for this process, with SIGXFSZ at its default action (which
// ends the process unless the program handles it); both restored after.
class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &before_);
        signal_before_ = std::signal(SIGXFSZ, SIG_DFL);
        rlimit limit = before_;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &before_);
        std::signal(SIGXFSZ, signal_before_);
    }

  private:
    rlimit before_{};
    void (*signal_before_)(int) = SIG_DFL;
};

TEST(ReplayFileSizeLimit, NamesWhatIsIncompleteKeepsWholeLinesAndExitsTwo) {
    const std::string dir = epd_test::fresh_dir("replay-size-limit");
    fs::create_directories(dir);
    // A wire.log of over 32 KB: 4,000 data lines.
    CaptureWriter writer(Dialect::Board);
    writer.command(0x24);
    for (int i = 0; i < 4000; ++i) writer.byte(0x00, true);
    const std::string text = writer.text();
    ASSERT_TRUE(replay_test::write_file(dir + "/capture.vcd", text));
    const std::string out = dir + "/out";
    replay_test::ReplayRun run;
    {
        const FileSizeLimit limit(16384);
        run = run_replay({"--out", out, dir + "/capture.vcd"});
    }
    EXPECT_EQ(run.code, epd_replay::kExitBadInput) << run.err;
    EXPECT_NE(run.err.find("epaper_replay: wire.log: File too large\n"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("; incomplete: wire.log (File too large); the rest in " + out + "\n"), std::string::npos)
        << run.err;
    const std::string log = epd_test::read_file(out + "/wire.log");
    EXPECT_GT(log.size(), 8000u);
    EXPECT_LE(log.size(), 16384u);
    EXPECT_TRUE(log.ends_with("data 00\n")) << log.substr(log.size() - 20);
    // Nothing staged is left beside or inside the out directory.
    EXPECT_EQ(names_in(dir), (std::vector<std::string>{"capture.vcd", "out"}));
    EXPECT_EQ(names_in(out), std::vector<std::string>{"wire.log"});
}

// --- A stop signal -----------------------------------------------------------

TEST(ReplayStop, SigintLeavesNothingAndTheNextRunRemovesAKilledRunsStaging) {
    const std::string dir = epd_test::fresh_dir("replay-stop");
    fs::create_directories(dir);
    const std::string fifo = dir + "/capture.vcd";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    const std::string text = good_capture();
    const pthread_t replaying = ::pthread_self();
    std::atomic<bool> done{false};
    // Half the capture, then SIGINT to the replay's thread, waiting on the pipe.
    std::thread writer([&] {
        const int fd = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd < 0) return;
        const std::size_t half = text.size() / 2;
        EXPECT_EQ(::write(fd, text.data(), half), static_cast<ssize_t>(half));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ::pthread_kill(replaying, SIGINT);
        for (int i = 0; i < 500 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ::close(fd);
    });
    const auto run = run_replay({"--out", dir + "/out", fifo});
    done = true;
    writer.join();
    EXPECT_EQ(run.code, 128 + SIGINT);
    EXPECT_EQ(run.err, "epaper_replay: interrupted by SIGINT; no files written\n");
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(names_in(dir), std::vector<std::string>{"capture.vcd"});

    // A killed run's staging (no such process, unlocked) goes at the next
    // run; a live process's stays.
    const std::string out = dir + "/out";
    fs::create_directories(out);
    const std::string killed = out + "/.replay-" + std::to_string(1 << 30);
    const std::string live = out + "/.replay-" + std::to_string(::getppid());
    const std::string beside = dir + "/.out.replay-" + std::to_string((1 << 30) + 1);
    for (const std::string& staging : {killed, live, beside}) {
        fs::create_directories(staging);
        ASSERT_TRUE(replay_test::write_file(staging + "/wire.log", "cmd 12\ncmd 2"));
    }
    ASSERT_TRUE(replay_test::write_file(dir + "/good.vcd", text));
    EXPECT_EQ(run_replay({"--out", out, dir + "/good.vcd"}).code, 0);
    EXPECT_FALSE(fs::exists(killed));
    EXPECT_TRUE(fs::exists(live));
    ASSERT_TRUE(fs::remove_all(out));  // the out directory does not exist: its staging is beside it
    EXPECT_EQ(run_replay({"--out", out, dir + "/good.vcd"}).code, 0);
    EXPECT_FALSE(fs::exists(beside));
}

// --- Endless input -----------------------------------------------------------

TEST(ReplayEndlessInput, IsRefusedAtTheFirstNulOrAtTheWordLimit) {
    const std::string dir = epd_test::fresh_dir("replay-endless");
    const auto zero = run_replay({"--out", dir + "/out", "/dev/zero"});
    EXPECT_EQ(zero.code, epd_replay::kExitBadInput);
    EXPECT_EQ(zero.err, "epaper_replay: /dev/zero:1: a NUL byte: a Value Change Dump is text\n");
    EXPECT_FALSE(fs::exists(dir + "/out"));

    // A header, then one word that never ends, in pieces (a pipe's, say):
    // refused as it passes 256 characters, among the changes and in a section.
    class Ignore final : public epd_replay::VcdHandler {
        void definitions(const epd_replay::VcdHeader&, std::vector<int>&, std::string&) override {}
        void time(std::int64_t) override {}
        void change(int, epd_replay::Level) override {}
    };
    for (const std::string& header : {std::string("$var wire 1 ! SCLK $end $enddefinitions $end\n#0\n"),
                                     std::string("$timescale ")}) {
        Ignore ignore;
        epd_replay::VcdReader reader(ignore);
        ASSERT_TRUE(reader.feed(header));
        const std::string piece(100, 'a');
        int fed = 0;
        while (fed < 100'000 && reader.feed(piece)) ++fed;
        EXPECT_EQ(fed, 2) << header;
        EXPECT_EQ(reader.error(), "a word of more than 256 characters");
    }
}

// --- Memory ------------------------------------------------------------------

long peak_rss_kb() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

TEST(ReplayMemory, StaysBoundedWhateverTheNumberOfRefreshes) {
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "AddressSanitizer keeps freed memory in quarantine, so the peak says nothing of the replay's";
#endif
    // 3,000 refreshes: their glasses alone would be 92 MB (30.5 KB each).
    const std::string dir = epd_test::fresh_dir("replay-memory");
    fs::create_directories(dir);
    const std::string text = good_capture(3000);
    ASSERT_TRUE(replay_test::write_file(dir + "/capture.vcd", text));
    const long before = peak_rss_kb();
    const auto run = run_replay({"--out", dir + "/out", dir + "/capture.vcd"});
    const long grown_kb = peak_rss_kb() - before;
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_NE(run.out.find("the contact sheet shows the first 60 of 3000 refreshes\n"), std::string::npos);
    EXPECT_TRUE(fs::exists(dir + "/out/refresh-3000.png"));
    // The contact sheet's 60 glasses (1.8 MB) and its image (1564 x 5816
    // RGB, 27 MB) whatever the number of refreshes, the reader's piece: under 50 MB.
    EXPECT_LT(grown_kb, 50 * 1024) << "peak RSS grew by " << grown_kb << " KB";
}

// --- Messages and times ---------------------------------------------------------

TEST(ReplayMessages, ShowTheArgumentsControlCharactersEscaped) {
    const std::string dir = epd_test::fresh_dir("replay-escape");
    fs::create_directories(dir);
    const std::string capture = dir + "/capture.vcd";
    ASSERT_TRUE(replay_test::write_file(capture, good_capture()));
    ASSERT_TRUE(replay_test::write_file(dir + "/file\x1b[2J", ""));
    const std::vector<std::vector<std::string>> runs = {
        {"--out", dir + "/out", "/x/\x1b[31mX\x1b]0;t\a"},     // a capture that is not there
        {"--\x1b[2J"},                                          // an unknown option
        {capture, "\x1b[2J"},                                   // a second capture
        {"--map", "\x1b[2J=D0", capture},                       // a channel that is none
        {"--map", "SCLK=\x1b[2J", "--out", dir + "/out", capture},  // a variable the capture lacks
        {"--out", dir + "/file\x1b[2J", capture},                // an out directory that is a file
    };
    for (const auto& args : runs) {
        const auto run = run_replay(args);
        EXPECT_EQ(run.code, epd_replay::kExitBadInput) << run.err;
        EXPECT_NE(run.err.find("\\x1b"), std::string::npos) << run.err;
        for (const char c : run.err)
            EXPECT_TRUE(c == '\n' || (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F)) << run.err;
    }
    EXPECT_FALSE(fs::exists(dir + "/out"));
}

TEST(ReplayTimes, AHugeStepAt1PsLeavesEveryRuleUnjudged) {
    // Two timestamps, 0 and the last the reader takes: a resolution of
    // INT64_MAX ps, which no rule's check may double.
    const std::string dir = epd_test::fresh_dir("replay-huge-time");
    fs::create_directories(dir);
    std::string text = "$timescale 1 ps $end\n";
    for (const char* var : {"! SCLK", "\" MOSI", "# CS", "$ DC"}) text += std::string("$var wire 1 ") + var + " $end\n";
    text += "$enddefinitions $end\n#0\n0!\n0\"\n1#\n0$\n#9223372036854775807\n0#\n";
    ASSERT_TRUE(replay_test::write_file(dir + "/capture.vcd", text));
    const auto run = run_replay({"--out", dir + "/out", dir + "/capture.vcd"});
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_NE(run.out.find("sampled every 9223372.04 s: fSCL 20 MHz, tCSSU 60 ns, tCSHLD 65 ns, tCSHIGH 100 ns, "
                           "tSCLHIGH 25 ns and tSCLLOW 25 ns not judged"),
              std::string::npos)
        << run.out;
}

TEST(ReplayTimes, ACompressedCaptureIsWarnedOfOnce) {
    const std::string dir = epd_test::fresh_dir("replay-compressed");
    fs::create_directories(dir);
    // Busy periods of 1 us, as sigrok's compress option leaves them.
    CaptureWriter writer(Dialect::Board);
    writer.refresh_stream(1'000'000);
    for (int i = 0; i < 3; ++i) {
        writer.command(0x20);
        writer.busy(1'000'000);
    }
    ASSERT_TRUE(replay_test::write_file(dir + "/capture.vcd", writer.text()));
    const auto run = run_replay({"--out", dir + "/out", dir + "/capture.vcd"});
    std::vector<std::string> warnings;
    for (const std::string& line : run.out_lines())
        if (line.starts_with("warning")) warnings.push_back(line);
    EXPECT_EQ(warnings, std::vector<std::string>{
                            "warning: refresh 1 (F7, full) held BUSY 1 us, and no panel drives its glass in under 10 "
                            "ms: the capture's times are not the panel's (its idle stretches shortened, as sigrok's "
                            "compress option does?)"})
        << run.out;
    // A capture of a panel's times gets none.
    const std::string plain = epd_test::fresh_dir("replay-not-compressed");
    fs::create_directories(plain);
    ASSERT_TRUE(replay_test::write_file(plain + "/capture.vcd", good_capture(3)));
    EXPECT_EQ(run_replay({"--out", plain + "/out", plain + "/capture.vcd"}).out.find("warning"), std::string::npos);
}

}  // namespace
