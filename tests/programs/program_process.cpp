/*
 * Runs programs as child processes and reports how they end. start_program prepares the
 * environment and arguments, forks, and lets the child apply its settings before execve. The pid
 * it returns goes to the wait functions, which turn the raw wait status into a ProgramEnd; an
 * ended child can be reaped only once. run_programs combines both steps and waits for any child of
 * the process, so no other child whose end matters may be running meanwhile.
 */
#include "program_process.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <map>
#include <thread>

extern char** environ;

namespace epd_test {

namespace {

std::vector<std::string> child_environment(const ProgramStart& start) {
    const std::string fake_bin = start.fake_bin.empty() ? std::string(EPD_FAKE_BIN_PI4) : start.fake_bin;
    std::vector<std::string> env;
    const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin";
    for (char** entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        // The inherited PATH is left out because lookups usually take the first match, which would
        // hide the one added below. With fake_bin /f and PATH /usr/bin the child gets
        // PATH=/f:/usr/bin.
        if (text.starts_with("EPD_VIRTUAL_") || text.starts_with("PATH=")) continue;
        env.push_back(text);
    }
    env.push_back("PATH=" + fake_bin + ":" + path);
    env.insert(env.end(), start.env.begin(), start.env.end());
    return env;
}

void redirect(int fd, const std::string& path) {
    if (path.empty()) return;
    const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // If the open fails, the child keeps the descriptor it inherited.
    if (file >= 0) {
        dup2(file, fd);
        close(file);
    }
}

}  // namespace

std::string virtual_program(const std::string& name) {
    return std::string(EPD_VIRTUAL_PROGRAMS_DIR) + "/epaper_demo_" + name;
}

pid_t start_program(const ProgramStart& start) {
    // Everything the child needs is made before fork: it only execs.
    const std::vector<std::string> env = child_environment(start);
    // These pointers refer into env and start, so neither may change before execve.
    std::vector<char*> envp;
    for (const auto& entry : env) envp.push_back(const_cast<char*>(entry.c_str()));
    envp.push_back(nullptr);
    std::vector<char*> argv = {const_cast<char*>(start.program.c_str())};
    for (const auto& arg : start.args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);

    const pid_t pid = fork();
    if (pid != 0) {
        // The parent's call ensures the group exists by the time the pid is returned.
        if (start.own_process_group) setpgid(pid, pid);  // (both sides, so neither races the other)
        return pid;
    }
    if (start.own_process_group) setpgid(0, 0);
    redirect(STDOUT_FILENO, start.stdout_path);
    redirect(STDERR_FILENO, start.stderr_path);
    // Ignored signals stay ignored across execve, while handlers would be reset.
    for (int signal_number : start.ignored_signals) std::signal(signal_number, SIG_IGN);
    if (start.file_size_limit >= 0) {
        const rlimit limit{static_cast<rlim_t>(start.file_size_limit), static_cast<rlim_t>(start.file_size_limit)};
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    // This follows the redirections, which need free descriptors themselves; 0 to 2 stay open.
    if (start.open_files_limit >= 0) {
        // The limit counts descriptors by number: none of the test's may stay open.
        for (int fd = 3; fd < 1024; ++fd) close(fd);
        const rlimit limit{static_cast<rlim_t>(start.open_files_limit), static_cast<rlim_t>(start.open_files_limit)};
        setrlimit(RLIMIT_NOFILE, &limit);
    }
    // Groups and gid go first, since after setuid the child may no longer change them. A failure
    // ends the child rather than running the program as root.
    if (start.unprivileged && geteuid() == 0 &&
        (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0))
        _exit(126);
    execve(argv[0], argv.data(), envp.data());
    // Reached only if execve fails; _exit skips the exit handlers and stdio buffers copied from
    // the test.
    _exit(127);
}

ProgramEnd wait_program(pid_t pid) {
    int status = 0;
    ProgramEnd end;
    // A failed wait returns the defaults: not exited, code -1, signal 0.
    if (waitpid(pid, &status, 0) != pid) return end;
    end.exited = WIFEXITED(status);
    end.code = end.exited ? WEXITSTATUS(status) : -1;
    end.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return end;
}

// A stopped child is not reaped, so it still needs a later wait.
bool wait_stopped(pid_t pid) {
    int status = 0;
    return waitpid(pid, &status, WUNTRACED) == pid && WIFSTOPPED(status);
}

ProgramEnd wait_program_for(pid_t pid, double seconds) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > limit) {
            kill(pid, SIGKILL);
            // If the program ended just before the kill, this reports its real end.
            return wait_program(pid);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ProgramEnd end;
    end.exited = WIFEXITED(status);
    end.code = end.exited ? WEXITSTATUS(status) : -1;
    end.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return end;
}

std::vector<ProgramEnd> run_programs(const std::vector<ProgramStart>& starts, std::size_t parallel) {
    std::vector<ProgramEnd> ends(starts.size());
    std::map<pid_t, std::size_t> running;
    std::size_t next = 0;
    while (next < starts.size() || !running.empty()) {
        while (next < starts.size() && running.size() < parallel) {
            // The map remembers each pid's index: with three starts and parallel 2, if the second
            // ends first, ends[1] is filled and the third starts.
            running[start_program(starts[next])] = next;
            ++next;
        }
        int status = 0;
        const pid_t pid = waitpid(-1, &status, 0);
        const auto found = running.find(pid);
        if (found == running.end()) continue;
        ProgramEnd& end = ends[found->second];
        end.exited = WIFEXITED(status);
        end.code = end.exited ? WEXITSTATUS(status) : -1;
        end.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
        running.erase(found);
    }
    return ends;
}

bool wait_until(const std::function<bool()>& ready, double seconds) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    // The condition is tested before the clock, so even zero seconds allows one check.
    while (!ready()) {
        if (std::chrono::steady_clock::now() > limit) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace epd_test
