// Runs epaper_show (the virtual board build) as a separate process and keeps
// what it left: exit status, standard output and error, and the board's files.
#pragma once

#include <string>
#include <vector>

namespace show_test {

struct ShowRun {
    int exit_code = -1;
    std::string stdout_text;
    std::string stderr_text;
    std::string dir;  // holds out/ (EPD_VIRTUAL_OUT) and calls (EPD_VIRTUAL_CALLS)

    std::string out_dir() const { return dir + "/out"; }
    std::string calls_file() const { return dir + "/calls"; }
    std::vector<std::string> wire_log() const;  // empty when the board never started
    std::vector<std::string> stderr_lines() const;
};

struct RunSettings {
    std::vector<std::string> args;
    std::vector<std::string> env;  // extra NAME=VALUE, e.g. EPD_VIRTUAL_FAULTS=stuck-busy
    std::string stdin_file;        // empty: /dev/null
};

// A fresh directory per run name under the tests' temporary directory. The
// board's settings of the caller's environment are dropped, and a stand-in
// `cat` first on PATH makes the board an earlier Pi than the 5.
ShowRun run_show(const std::string& name, const RunSettings& settings);

}  // namespace show_test
