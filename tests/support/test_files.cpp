/*
 * Supplies the tests with a place to write files and ways to read them back, whole or line by
 * line.
 */
#include "test_files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace epd_test {

std::string tmp_dir() {
    const char* dir = std::getenv("EPD_TEST_TMP");
    if (dir == nullptr || *dir == '\0') return testing::TempDir();
    std::filesystem::create_directories(dir);
    std::string path = dir;
    if (path.back() != '/') path += '/';
    return path;
}

std::string fresh_dir(const std::string& name) {
    const std::string dir = tmp_dir() + name;
    // Nothing exists at the path on return, so it must be created before files are written inside
    // it.
    std::filesystem::remove_all(dir);
    return dir;
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    // A final line end adds no empty line: "a\nb\n" gives two lines, and empty text gives none.
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

}  // namespace epd_test
