// The programs on the virtual board as child processes of a test, for the
// runs that a fixture cannot make: signals from outside, several runs at once,
// file-size limits.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace epd_test {

// The program epaper_demo_<name> of the build's virtual board.
std::string virtual_program(const std::string& name);

struct ProgramStart {
    std::string program{};            // path of the executable
    std::vector<std::string> args{};  // its arguments
    std::vector<std::string> env{};   // NAME=VALUE, over the test's environment (whose EPD_VIRTUAL_* are dropped)
    std::string stdout_path{};        // where standard output and standard error go
    std::string stderr_path{};
    std::vector<int> ignored_signals{};  // ignored in the child, as a shell's `trap '' SIG` leaves them
    long long file_size_limit = -1;      // RLIMIT_FSIZE in bytes; -1 leaves it
    long long open_files_limit = -1;     // RLIMIT_NOFILE; -1 leaves it
    std::string fake_bin{};              // the fake `cat`'s folder put first on PATH; empty: a Raspberry Pi 4's
    bool unprivileged = false;           // run as user and group 65534 (nobody) when the test runs as root
    bool own_process_group = false;      // the child leads a process group of its own (pid == pgid)
};

// Starts the program with the fake `cat` of a Raspberry Pi 4 (or start.fake_bin) first on PATH.
pid_t start_program(const ProgramStart& start);

struct ProgramEnd {
    bool exited = false;  // exited (code) rather than killed (signal)
    int code = -1;
    int signal = 0;
};
ProgramEnd wait_program(pid_t pid);
// Waits until the program stops (SIGSTOP, e.g. EPD_VIRTUAL_INTERRUPT=N:STOP);
// false if it ended instead (its end is then lost).
bool wait_stopped(pid_t pid);
// Waits up to `seconds` for the program to end; one still running then is
// killed (SIGKILL) and reported as such.
ProgramEnd wait_program_for(pid_t pid, double seconds);

// Runs every start, at most `parallel` at a time, and returns their ends in
// the same order.
std::vector<ProgramEnd> run_programs(const std::vector<ProgramStart>& starts, std::size_t parallel);

// Waits up to `seconds` for `ready` to hold, checking every millisecond.
bool wait_until(const std::function<bool()>& ready, double seconds);

}  // namespace epd_test
