// epaper_replay run in the test's own process (replay_main), its standard
// output and error caught in files: the same code as the program's, and no
// child process, so that cross builds under qemu-user run it too.
#pragma once

#include <string>
#include <vector>

namespace replay_test {

struct ReplayRun {
    int code = -1;
    std::string out;  // standard output: the findings
    std::string err;  // standard error: errors and the summary
    std::vector<std::string> out_lines() const;
};

ReplayRun run_replay(const std::vector<std::string>& args);

// Writes `text` to `path`; false if it cannot.
bool write_file(const std::string& path, const std::string& text);

// The lines of `path` (empty when missing) that start with one of `prefixes`.
std::vector<std::string> lines_starting(const std::string& path, std::initializer_list<const char*> prefixes);

}  // namespace replay_test
