// Files the tests write and read back.
#pragma once

#include <string>
#include <vector>

namespace epd_test {

// The directory for the files of this build's tests: EPD_TEST_TMP when set
// (each test folder gets its own under the build tree), else GoogleTest's
// temporary directory. Created when missing; ends in '/'.
std::string tmp_dir();

// tmp_dir() + name, with whatever was there before removed.
std::string fresh_dir(const std::string& name);

// The whole file, byte for byte; empty when it cannot be read.
std::string read_file(const std::string& path);

// The text's lines, without their line ends.
std::vector<std::string> split_lines(const std::string& text);

}  // namespace epd_test
