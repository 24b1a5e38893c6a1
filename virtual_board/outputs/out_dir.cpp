#include "outputs/out_dir.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "png_file.h"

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

void remove_earlier_pictures(const std::string& dir) {
    namespace fs = std::filesystem;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(dir, error)) {
        const std::string name = entry.path().filename().string();
        // A picture's temporary file is left only by a run that was killed.
        const std::string final_name = epd_pictures::temporary_png_final_name(name);
        const std::string& picture = final_name.empty() ? name : final_name;
        if (entry.is_regular_file(error) && (is_refresh_png(picture) || picture == kContactSheetName))
            fs::remove(entry.path(), error);
    }
}

bool OutDirLock::take(const std::string& dir, std::string& reason) {
    release();
    std::error_code error;
    std::filesystem::create_directories(dir, error);
    struct stat dir_status = {};
    const int found = ::stat(dir.c_str(), &dir_status) == 0 ? 0 : errno;
    if (found != 0 || !S_ISDIR(dir_status.st_mode)) {
        reason = error ? error.message() : std::strerror(found != 0 ? found : ENOTDIR);
        return false;
    }
    const std::string path = dir + "/" + kLockName;
    // A run that ends removes the file while holding its lock; a run that
    // opened that file just before has locked a file no longer in the
    // directory and tries again on the new one.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0) {
            reason = std::strerror(errno);
            return false;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0 && (errno == EWOULDBLOCK || errno == EINTR)) {
            ::close(fd);
            reason = "another run holds it";
            return false;
        }
        struct stat held = {};
        struct stat named = {};
        if (::fstat(fd, &held) == 0 && ::stat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
            held.st_ino == named.st_ino) {
            fd_ = fd;
            path_ = path;
            return true;
        }
        ::close(fd);
    }
    reason = "its lock file keeps changing";
    return false;
}

void OutDirLock::release() {
    if (fd_ < 0) return;
    ::unlink(path_.c_str());
    ::close(fd_);
    fd_ = -1;
}

}  // namespace vboard::detail
