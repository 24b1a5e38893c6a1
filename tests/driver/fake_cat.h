// A `cat` that prints one /proc/cpuinfo model line, put first on PATH while
// it lives, so the Raspberry Pi 5 test of the lgpio link does not depend on
// this machine.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "test_files.h"

class FakeCat {
  public:
    explicit FakeCat(const std::string& model_line) {
        namespace fs = std::filesystem;
        // One folder a process: tests that run at once must not rewrite each other's cat.
        dir_ = fs::path(epd_test::tmp_dir()) / ("fake_cat_" + std::to_string(getpid()) + "_" +
                                                std::to_string(std::hash<std::string>{}(model_line)));
        fs::create_directories(dir_);
        const fs::path cat = dir_ / "cat";
        std::ofstream(cat) << "#!/bin/sh\necho '" << model_line << "'\n";
        fs::permissions(cat, fs::perms::owner_all);
        const char* path = std::getenv("PATH");
        old_path_ = path ? path : "";
        setenv("PATH", (dir_.string() + ":" + old_path_).c_str(), 1);
    }
    ~FakeCat() {
        setenv("PATH", old_path_.c_str(), 1);
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
    FakeCat(const FakeCat&) = delete;
    FakeCat& operator=(const FakeCat&) = delete;

  private:
    std::filesystem::path dir_;
    std::string old_path_;
};

inline const char* const kPi5Model = "Model\t\t: Raspberry Pi 5 Model B Rev 1.0";
inline const char* const kPi4Model = "Model\t\t: Raspberry Pi 4 Model B Rev 1.4";
