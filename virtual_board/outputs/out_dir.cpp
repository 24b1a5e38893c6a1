#include "outputs/out_dir.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string_view>
#include <system_error>

namespace vboard::detail {

namespace {

// refresh-<one or more digits>.png
bool is_refresh_png(const std::string& name) {
    constexpr std::string_view kPrefix = "refresh-", kSuffix = ".png";
    if (name.size() <= kPrefix.size() + kSuffix.size() || !name.starts_with(kPrefix) || !name.ends_with(kSuffix))
        return false;
    const std::string_view number =
        std::string_view(name).substr(kPrefix.size(), name.size() - kPrefix.size() - kSuffix.size());
    return std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

std::string refresh_png_name(int number) {
    char name[32];
    std::snprintf(name, sizeof name, "refresh-%03d.png", number);
    return name;
}

bool prepare_out_dir(const std::string& dir) {
    namespace fs = std::filesystem;
    std::error_code error;
    fs::create_directories(dir, error);
    if (!fs::is_directory(dir, error)) return false;
    for (const auto& entry : fs::directory_iterator(dir, error)) {
        const std::string name = entry.path().filename().string();
        if (entry.is_regular_file(error) && (is_refresh_png(name) || name == kContactSheetName))
            fs::remove(entry.path(), error);
    }
    return true;
}

}  // namespace vboard::detail
