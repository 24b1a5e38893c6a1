// The staging directory (staging.h).
#include "staging.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "outputs/out_dir.h"

namespace epd_replay {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kTag = "replay-";

// The process number of a staging directory named `prefix` + "replay-PID",
// or 0 if the name is not one.
pid_t staging_pid(const std::string& name, const std::string& prefix) {
    // The name must go on past the tag, so "replay-" without a number gives 0, as does a character
    // other than a digit after it.
    if (!name.starts_with(prefix) || name.size() <= prefix.size() + kTag.size() ||
        name.compare(prefix.size(), kTag.size(), kTag) != 0)
        return 0;
    long long pid = 0;
    for (const char c : name.substr(prefix.size() + kTag.size())) {
        if (c < '0' || c > '9' || pid > 1'000'000'000) return 0;
        pid = pid * 10 + (c - '0');
    }
    return static_cast<pid_t>(pid);
}

// Removes the staging directories in `dir` named `prefix` + "replay-PID"
// whose run has ended: no process of that number, and no lock held on it.
void remove_abandoned(const fs::path& dir, const std::string& prefix) {
    std::error_code code;
    // Collected first and removed after the loop, so the directory is not changed while it is
    // being listed.
    std::vector<fs::path> abandoned;
    for (const auto& entry : fs::directory_iterator(dir, code)) {
        const pid_t pid = staging_pid(entry.path().filename().string(), prefix);
        if (pid <= 0 || pid == ::getpid() || !entry.is_directory(code) || entry.is_symlink(code)) continue;
        // Signal 0 only asks whether the process exists. Any error but ESRCH, such as EPERM for
        // another user's process, leaves the directory alone.
        if (::kill(pid, 0) == 0 || errno != ESRCH) continue;
        const int fd = ::open(entry.path().c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) continue;
        // The lock also guards a run whose process number is not visible from here, as in another
        // PID namespace: its directory is still locked and stays.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) abandoned.push_back(entry.path());
        ::close(fd);
    }
    for (const fs::path& path : abandoned) fs::remove_all(path, code);
}

}  // namespace

std::string out_dir_refusal(const std::string& out, const std::string& capture) {
    struct stat status = {};
    // A path that cannot be examined, such as one that does not exist yet, is not refused here.
    // stat follows links, so a link to a directory passes.
    if (::stat(out.c_str(), &status) == 0 && !S_ISDIR(status.st_mode)) return std::strerror(ENOTDIR);
    const std::string name = vboard::detail::out_dir_file_named_by(out, capture);
    if (!name.empty()) return "its " + name + " is the capture itself";
    return {};
}

bool Staging::make(const std::string& out, std::string& error) {
    discard();
    const fs::path dir = fs::absolute(fs::path(out)).lexically_normal();
    std::error_code code;
    const std::string pid = std::to_string(::getpid());
    fs::path parent;
    std::string prefix;
    // For process 123, an existing /a/out gives /a/out/.replay-123; otherwise the directory is
    // /a/.out.replay-123.
    if (fs::is_directory(dir, code)) {
        parent = dir;
        prefix = ".";
    } else {
        // A trailing slash leaves no file name: for "/a/out/" the parent path is "/a/out", which
        // has the name.
        const fs::path named = dir.has_filename() ? dir : dir.parent_path();
        parent = named.parent_path();
        prefix = "." + named.filename().string() + ".";
    }
    remove_abandoned(parent, prefix);
    const std::string path = (parent / (prefix + std::string(kTag) + pid)).string();
    // Makes one level only, so the parent must exist; a directory already of this name is an error
    // too.
    if (::mkdir(path.c_str(), 0755) != 0) {
        error = std::strerror(errno);
        return false;
    }
    // Set only once mkdir has succeeded, so discard() does not remove a directory this object did
    // not make, and before the lock, so that a failed lock still cleans up.
    path_ = path;
    lock_fd_ = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (lock_fd_ < 0 || ::flock(lock_fd_, LOCK_EX | LOCK_NB) != 0) {
        // Read before discard(), whose calls may change errno.
        error = std::strerror(errno);
        discard();
        return false;
    }
    return true;
}

// The out directory's lock is held until return, over both the removal and the moves. Each way out
// after this discards the staging directory, so a failed move cannot be tried again.
bool Staging::move_into(const std::string& out, std::string& error) {
    vboard::detail::OutDirLock lock;
    if (!lock.take(out, error)) {
        discard();
        return false;
    }
    vboard::detail::remove_earlier_pictures(out);
    std::error_code code;
    // Listed in full before the first rename, which takes entries out of the directory.
    std::vector<fs::path> staged;
    for (const auto& entry : fs::directory_iterator(path_, code)) staged.push_back(entry.path());
    for (const fs::path& file : staged) {
        // Replaces a file of the same name. If one fails, those moved before it stay in the out
        // directory.
        fs::rename(file, fs::path(out) / file.filename(), code);
        if (code) {
            error = file.filename().string() + ": " + code.message();
            discard();
            return false;
        }
    }
    discard();
    return true;
}

// May be called repeatedly, as make(), move_into() and the destructor do: the cleared path and the
// -1 make a second call do nothing. The directory goes while its lock is still held.
void Staging::discard() {
    if (!path_.empty()) {
        std::error_code code;
        fs::remove_all(path_, code);
        path_.clear();
    }
    if (lock_fd_ >= 0) ::close(lock_fd_);
    lock_fd_ = -1;
}

}  // namespace epd_replay
