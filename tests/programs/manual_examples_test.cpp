// The examples of epaper_show's page (docs/epaper_show.md) on the virtual
// board, run as written (with this build's directory for `build/`) from an
// empty directory: each must succeed, so that every file it names is one the build makes.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "program_process.h"
#include "test_files.h"

namespace {

using epd_test::read_file;
using epd_test::split_lines;

// The lines of the first ```sh block after the line that holds `marker`.
std::vector<std::string> block_after(const std::vector<std::string>& page, const std::string& marker) {
    std::vector<std::string> block;
    auto line = page.begin();
    while (line != page.end() && line->find(marker) == std::string::npos) ++line;
    while (line != page.end() && *line != "```sh") ++line;
    if (line == page.end()) return block;
    for (++line; line != page.end() && *line != "```"; ++line) block.push_back(*line);
    return block;
}

// `command` without its comment, its `build/` paths in this build's directory.
std::string in_this_build(std::string command) {
    if (const auto comment = command.find("  #"); comment != std::string::npos) command.erase(comment);
    static const std::regex kBuildPath("(^|[ =])build/");
    const std::string build = std::filesystem::path(EPD_VIRTUAL_PROGRAMS_DIR).parent_path().string();
    return std::regex_replace(command, kBuildPath, "$1" + build + "/");
}

TEST(ManualExamples, EpaperShowsRunAsWritten) {
    const std::vector<std::string> examples =
        block_after(split_lines(read_file(std::string(EPD_DOCS_DIR) + "/epaper_show.md")),
                    "After `./run-demo.sh`, on the virtual board");
    ASSERT_GE(examples.size(), 5u) << "the examples are not where the test looks";
    const std::string dir = epd_test::fresh_dir("manual_examples");
    std::filesystem::create_directories(dir);
    for (std::size_t i = 0; i < examples.size(); ++i) {
        if (examples[i].starts_with("cmake ")) continue;  // the build itself, made before the tests
        const std::string command = in_this_build(examples[i]);
        const std::string out = dir + "/" + std::to_string(i);
        const epd_test::ProgramEnd end =
            epd_test::wait_program_for(epd_test::start_program({.program = "/bin/sh",
                                                                .args = {"-c", "cd '" + dir + "' && " + command},
                                                                .stdout_path = out + ".stdout",
                                                                .stderr_path = out + ".stderr"}),
                                       60);
        EXPECT_TRUE(end.exited && end.code == 0)
            << examples[i] << "\nexit " << end.code << ", signal " << end.signal << "\n"
            << read_file(out + ".stderr");
    }
}

}  // namespace
