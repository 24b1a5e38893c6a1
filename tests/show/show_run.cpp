/*
 * Starts the program under test as a child process, with its arguments, environment and three
 * standard streams under the test's control, and gathers what it leaves behind. run_show builds
 * the word and environment lists, forks, lets the child redirect its streams and exec, waits for
 * it, then reads the two captured streams back from files in the run's directory. Output goes to
 * files and not pipes, so the parent can wait first and read afterwards without the child blocking
 * on a full pipe.
 */
#include "show_run.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>

#include "test_files.h"

extern char** environ;

#ifndef EPD_SHOW_PROGRAM
#error "the build defines EPD_SHOW_PROGRAM, the path of the virtual epaper_show"
#endif
#ifndef EPD_FAKE_PI4_BIN
#error "the build defines EPD_FAKE_PI4_BIN, the directory of the stand-in cat"
#endif

namespace show_test {

std::vector<std::string> ShowRun::wire_log() const {
    return epd_test::split_lines(epd_test::read_file(out_dir() + "/wire.log"));
}

std::vector<std::string> ShowRun::stderr_lines() const { return epd_test::split_lines(stderr_text); }

namespace {

// The command: the cross build's emulator (EPD_RUN_EMULATOR, words split on
// spaces) when one is set, then the program and its arguments.
std::vector<std::string> command_line(const std::vector<std::string>& args) {
    std::vector<std::string> words;
    if (const char* emulator = std::getenv("EPD_RUN_EMULATOR"); emulator && *emulator) {
        std::istringstream in(emulator);
        for (std::string word; in >> word;) words.push_back(word);
    }
    words.push_back(EPD_SHOW_PROGRAM);
    words.insert(words.end(), args.begin(), args.end());
    return words;
}

std::vector<std::string> environment(const ShowRun& run, const std::vector<std::string>& extra) {
    std::vector<std::string> env;
    for (char** entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        // The caller's PATH is skipped here because a new one is pushed below; keeping both would
        // leave two PATH entries and an ambiguous lookup.
        if (text.rfind("EPD_VIRTUAL_", 0) == 0 || text.rfind("PATH=", 0) == 0) continue;
        env.push_back(text);
    }
    const char* path = std::getenv("PATH");
    env.push_back(std::string("PATH=") + EPD_FAKE_PI4_BIN + ":" + (path ? path : "/usr/bin:/bin"));
    env.push_back("EPD_VIRTUAL_OUT=" + run.out_dir());
    env.push_back("EPD_VIRTUAL_CALLS=" + run.calls_file());
    env.insert(env.end(), extra.begin(), extra.end());
    return env;
}

// The result borrows the strings' buffers, so the vector passed in must outlive it and stay
// unchanged. The closing null pointer is the end mark that execve needs on both lists.
std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> out;
    for (std::string& s : strings) out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

}  // namespace

ShowRun run_show(const std::string& name, const RunSettings& settings) {
    ShowRun run;
    run.dir = epd_test::fresh_dir("show-runs/" + name);
    std::filesystem::create_directories(run.dir);
    std::vector<std::string> words = command_line(settings.args);
    std::vector<std::string> env = environment(run, settings.env);
    std::vector<char*> argv = pointers(words);
    std::vector<char*> envp = pointers(env);
    const std::string out_path = run.dir + "/stdout";
    const std::string err_path = run.dir + "/stderr";
    const std::string in_path = settings.stdin_file.empty() ? "/dev/null" : settings.stdin_file;

    // The lists and paths are built before the fork, so the child only has to open, redirect and
    // exec.
    const pid_t child = fork();
    if (child == 0) {
        const int in = open(in_path.c_str(), O_RDONLY);
        const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // 126 tells that a stream could not be opened, 127 below that execve itself failed. _exit
        // leaves without flushing stdio buffers copied from the parent.
        if (in < 0 || out < 0 || err < 0) _exit(126);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    int status = 0;
    // When the fork fails or a signal kills the child, exit_code keeps its -1.
    if (child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status)) run.exit_code = WEXITSTATUS(status);
    run.stdout_text = epd_test::read_file(out_path);
    run.stderr_text = epd_test::read_file(err_path);
    return run;
}

}  // namespace show_test
