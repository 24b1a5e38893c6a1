// epaper_show's input from outside, the program a child process of the test:
// arguments that carry control characters reach standard error escaped, and
// input that is no picture (or is too large) is refused from its first bytes
// or its size, with the child's peak memory measured.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "picture_file.h"
#include "program_process.h"
#include "test_files.h"

namespace {

using epd_test::read_file;
using epd_test::split_lines;

const std::string kShow = std::string(EPD_VIRTUAL_PROGRAMS_DIR) + "/epaper_show";

// Far above the program's few megabytes, far below a file read whole.
constexpr long kPeakBoundKb = 64 * 1024;

struct ChildEnd {
    bool exited = false;
    int code = -1;
    long peak_kb = -1;  // the child's peak resident memory
};

// Waits for `pid` up to 60 s (then kills it), with its resource use.
ChildEnd wait_child(pid_t pid) {
    ChildEnd end;
    int status = 0;
    rusage usage{};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (;;) {
        const pid_t got = wait4(pid, &status, WNOHANG, &usage);
        if (got == pid) break;
        if (got < 0) return end;
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            wait4(pid, &status, 0, &usage);
            return end;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    end.exited = WIFEXITED(status);
    end.code = end.exited ? WEXITSTATUS(status) : -1;
    end.peak_kb = usage.ru_maxrss;
    return end;
}

// epaper_show with `args`, standard input from `stdin_path` (a file or a
// device), standard error into `stderr_path`.
ChildEnd run_show(const std::vector<std::string>& args, const std::string& stdin_path,
                  const std::string& stderr_path) {
    std::vector<char*> argv = {const_cast<char*>(kShow.c_str())};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        const int in = open(stdin_path.c_str(), O_RDONLY);
        const int err = open(stderr_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || err < 0 || dup2(in, STDIN_FILENO) < 0 || dup2(err, STDERR_FILENO) < 0) _exit(126);
        execv(argv[0], argv.data());
        _exit(127);
    }
    return wait_child(pid);
}

// Each a file name or an option value with ESC, BEL, DEL or a newline in it:
// standard error carries them escaped, one line, and never raw.
TEST(ShowArguments, ControlCharactersReachStandardErrorEscaped) {
    struct Case {
        std::vector<std::string> args;
        std::string line;  // standard error's line, as escaped
    };
    const std::string dir = epd_test::fresh_dir("show_arguments") + "/";
    std::filesystem::create_directories(dir);
    const Case cases[] = {
        {{"/x/\x1b[31mX\x1b]0;t\x07"}, "epaper_show: /x/\\x1b[31mX\\x1b]0;t\\x07: No such file or directory"},
        {{"--rotate", "\x1b[2J", "x"},
         "epaper_show: --rotate takes 0, 90, 180 or 270, not '\\x1b[2J' (epaper_show --help shows the usage)"},
        {{"--fit=\x7f\ncover", "x"},
         "epaper_show: --fit takes contain, cover or stretch, not '\\x7f\\ncover' (epaper_show --help shows the "
         "usage)"},
        {{"--colour\r", "x"}, "epaper_show: unknown option '--colour\\r' (epaper_show --help shows the usage)"},
        {{"--preview", dir + "\x1b[8m/p.png", std::string(EPD_SHOW_RUNS_DIR) + "/inputs/photo.png"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.front());
        const ChildEnd end = run_show(c.args, "/dev/null", dir + "stderr");
        EXPECT_TRUE(end.exited && end.code == 2) << "exit " << end.code;
        const std::string err = read_file(dir + "stderr");
        for (const char byte : err)
            EXPECT_TRUE(byte == '\n' || (static_cast<unsigned char>(byte) >= 0x20 && byte != 0x7F))
                << "a raw control character " << static_cast<int>(static_cast<unsigned char>(byte));
        const std::vector<std::string> lines = split_lines(err);
        ASSERT_FALSE(lines.empty());
        if (!c.line.empty()) {
            EXPECT_EQ(lines.back(), c.line);
        } else {
            EXPECT_EQ(lines.back(), "epaper_show: " + dir + "\\x1b[8m/p.png: No such file or directory");
        }
    }
}

// An endless stream that is no picture is refused on its first bytes, a
// regular file over the limit (sparse: it takes no disk) by its size, and an
// endless stream that starts as a JPEG once it passes the limit, read as it
// is decoded rather than into memory.
TEST(ShowInput, NoPictureOrTooLargeIsRefusedWithoutReadingItIntoMemory) {
    const std::string dir = epd_test::fresh_dir("show_input_limits") + "/";
    std::filesystem::create_directories(dir);
    const std::string large = dir + "large.png";
    {
        const int fd = open(large.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(ftruncate(fd, 300'000'000), 0);
        close(fd);
    }
    const std::string jpeg_fifo = dir + "jpeg-stream";
    ASSERT_EQ(mkfifo(jpeg_fifo.c_str(), 0600), 0);
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string stdin_path;
        std::string line;
    };
    const Case cases[] = {
        {"zeros_on_stdin", {"--preview", dir + "p.png", "-"}, "/dev/zero",
         "epaper_show: standard input: not a PNG or JPEG file"},
        {"zeros_named", {"--preview", dir + "p.png", "/dev/zero"}, "/dev/null",
         "epaper_show: /dev/zero: not a PNG or JPEG file"},
        {"large_file", {"--preview", dir + "p.png", large}, "/dev/null",
         "epaper_show: " + large + ": file too large (more than 256 MiB)"},
        {"large_on_stdin", {"--preview", dir + "p.png", "-"}, large,
         "epaper_show: standard input: file too large (more than 256 MiB)"},
        {"endless_jpeg", {"--preview", dir + "p.png", jpeg_fifo}, "/dev/null",
         "epaper_show: " + jpeg_fifo + ": file too large (more than 256 MiB)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The endless JPEG: a JPEG's first bytes, then zeros, until the program
        // closes its end (at most a little past the limit).
        std::thread writer;
        if (std::string(c.name) == "endless_jpeg") {
            writer = std::thread([&] {
                // Opened once the program opens its end, for at most 30 s.
                int fd = -1;
                for (int attempt = 0; fd < 0 && attempt < 6000; ++attempt) {
                    fd = open(jpeg_fifo.c_str(), O_WRONLY | O_NONBLOCK);
                    if (fd < 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
                }
                if (fd < 0) return;
                fcntl(fd, F_SETFL, 0);
                const unsigned char start[] = {0xFF, 0xD8, 0xFF};
                std::vector<unsigned char> zeros(1 << 16);
                bool ok = write(fd, start, sizeof start) == sizeof start;
                for (std::size_t sent = 0; ok && sent < (std::size_t{300} << 20); sent += zeros.size())
                    ok = write(fd, zeros.data(), zeros.size()) == static_cast<ssize_t>(zeros.size());
                close(fd);
            });
        }
        void (*const before)(int) = std::signal(SIGPIPE, SIG_IGN);
        const ChildEnd end = run_show(c.args, c.stdin_path, dir + "stderr");
        if (writer.joinable()) writer.join();
        std::signal(SIGPIPE, before);
        EXPECT_TRUE(end.exited && end.code == 2) << "exit " << end.code;
        const std::vector<std::string> lines = split_lines(read_file(dir + "stderr"));
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), c.line);
        EXPECT_LT(end.peak_kb, kPeakBoundKb) << "peak memory in kB";
        EXPECT_FALSE(std::filesystem::exists(dir + "p.png"));
    }
}

// libepaper's Picture::load reads through load_picture_file: the same
// refusals, in a child process whose peak memory is measured.
TEST(ShowInput, LoadPictureFileRefusesAnEndlessStreamOnItsFirstBytes) {
    const pid_t pid = fork();
    if (pid == 0) {
        epd_pictures::LoadedPicture loaded;
        std::string error;
        const bool loaded_ok = epd_pictures::load_picture_file("/dev/zero", {}, loaded, error);
        _exit(!loaded_ok && error == "not a PNG or JPEG file" ? 0 : 1);
    }
    const ChildEnd end = wait_child(pid);
    EXPECT_TRUE(end.exited && end.code == 0) << "exit " << end.code;
    EXPECT_LT(end.peak_kb, kPeakBoundKb) << "peak memory in kB";
}

}  // namespace
