/*
 * Decides which paths belong to a run's out directory, clears an earlier run's pictures from it,
 * and holds the directory for one run at a time. Path questions are answered by resolving both
 * sides to a normal form, with device and inode numbers as the second test for names that differ
 * but reach one file. The lock pairs a flock with a file that is removed on release, so taking it
 * has to prove that the locked file is still the one in the directory.
 */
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

#include "outputs/abrupt_end.h"
#include "png_file.h"

namespace vboard::detail {

namespace {

// refresh-<one or more digits>.png
bool is_refresh_png(const std::string& name) {
    constexpr std::string_view kPrefix = "refresh-", kSuffix = ".png";
    // The length must exceed the 12 characters of prefix and suffix together, so "refresh-.png" is
    // refused while "refresh-7.png" leaves "7" to test. Without this, all_of would accept an empty
    // number.
    if (name.size() <= kPrefix.size() + kSuffix.size() || !name.starts_with(kPrefix) || !name.ends_with(kSuffix))
        return false;
    const std::string_view number =
        std::string_view(name).substr(kPrefix.size(), name.size() - kPrefix.size() - kSuffix.size());
    return std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// `path` absolute, with `.`, `..` and its symbolic links resolved (a link to
// a file not yet made, too).
std::filesystem::path normal_path(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code error;
    fs::path absolute = fs::absolute(path, error);
    if (error) return fs::path(path).lexically_normal();
    // Links are followed by hand because weakly_canonical resolves only the part that exists, and
    // would leave a link to a missing file as it is. The limit of 40 hops ends a cycle of links.
    for (int hop = 0; hop < 40 && fs::is_symlink(absolute, error); ++hop) {
        const fs::path target = fs::read_symlink(absolute, error);
        if (error) break;
        absolute = target.is_absolute() ? target : absolute.parent_path() / target;
    }
    const fs::path resolved = fs::weakly_canonical(absolute, error);
    return error ? absolute.lexically_normal() : resolved;
}

// False when either path cannot be examined, so a file not yet made matches nothing here.
bool same_inode(const std::string& a, const std::string& b) {
    struct stat first = {};
    struct stat second = {};
    return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

}  // namespace

std::string out_dir_file_named_by(const std::string& dir, const std::string& path) {
    if (dir.empty() || path.empty()) return {};
    const std::filesystem::path named = normal_path(path);
    if (named.parent_path() == normal_path(dir)) {
        const std::string name = named.filename().string();
        if (name == kWireLogName || name == kContactSheetName || name == kLockName || is_refresh_png(name)) return name;
    }
    // Catches a hard link to wire.log from elsewhere, which no comparison of paths can reveal.
    if (same_inode(path, dir + "/" + kWireLogName)) return kWireLogName;
    return {};
}

bool same_file(const std::string& a, const std::string& b) {
    struct stat status = {};
    const auto is_null = [&](const std::string& path) {
        return ::stat(path.c_str(), &status) == 0 && epd_pictures::is_dev_null(status);
    };
    if (a.empty() || b.empty() || is_null(a) || is_null(b)) return false;
    return normal_path(a) == normal_path(b) || same_inode(a, b);
}

std::string refresh_png_name(int number) {
    char name[32];
    // The width is a minimum: 7 gives refresh-007.png and 1000 gives refresh-1000.png, both of
    // which is_refresh_png accepts.
    std::snprintf(name, sizeof name, "refresh-%03d.png", number);
    return name;
}

void remove_earlier_pictures(const std::string& dir) {
    namespace fs = std::filesystem;
    std::error_code error;
    // With the error argument, a directory that is missing or cannot be opened gives an empty loop
    // instead of an exception.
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
    // Whether a directory is there now decides the outcome, not what create_directories reported;
    // its error serves only as the preferred reason.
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
        // The descriptor's inode is compared with the one the path names now. If the previous
        // holder unlinked the file between open and flock, they differ or the path is gone, and a
        // lock on it would keep nobody out.
        if (::fstat(fd, &held) == 0 && ::stat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
            held.st_ino == named.st_ino) {
            fd_ = fd;
            owner_ = ::getpid();
            path_ = path;
            abrupt_end::add_lock(path_);
            return true;
        }
        ::close(fd);
    }
    reason = "its lock file keeps changing";
    return false;
}

void OutDirLock::release() {
    if (fd_ < 0) return;
    // Holds a stop signal until the end, as one arriving after remove_lock but before unlink would
    // find no registered path and leave the file behind.
    const FileSection section;
    abrupt_end::remove_lock(path_);
    // The unlink comes before the close, while the lock is still held. In the other order a new
    // run could lock this file in between and then have it removed from under it.
    if (owner_ == ::getpid()) ::unlink(path_.c_str());
    ::close(fd_);
    fd_ = -1;
}

}  // namespace vboard::detail
