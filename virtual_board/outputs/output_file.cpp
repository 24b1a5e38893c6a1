#include "outputs/output_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "outputs/shown_text.h"
#include "png_file.h"

namespace vboard::detail {

OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
    if (this == &other) return *this;
    const FileSection section;
    close();
    capacity_ = other.capacity_;
    says_failures_ = other.says_failures_;
    fd_ = std::exchange(other.fd_, -1);
    owner_ = other.owner_;
    path_ = std::move(other.path_);
    buffer_ = std::move(other.buffer_);
    error_ = std::move(other.error_);
    line_end_ = other.line_end_;
    size_ = other.size_;
    if (fd_ >= 0) {
        abrupt_end::remove_file(&other);
        abrupt_end::add_file(this);
    }
    return *this;
}

bool OutputFile::open(const std::string& path) {
    const FileSection section;
    close();
    path_ = path;
    buffer_.clear();
    buffer_.reserve(capacity_);
    error_.clear();
    line_end_ = size_ = 0;
    // Without blocking: a FIFO or a device where the file goes must not hold
    // the run up. Nothing is emptied before the lock is held.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644);
    struct stat status = {};
    if (fd < 0) {
        const int error_number = errno;
        // A FIFO that no one reads refuses such an open.
        if (error_number == ENXIO && ::stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode))
            fail(epd_pictures::not_regular_reason(status.st_mode));
        else
            fail(error_number);
        return false;
    }
    if (::fstat(fd, &status) != 0) {
        fail(errno);
        ::close(fd);
        return false;
    }
    if (!S_ISREG(status.st_mode)) {
        if (!epd_pictures::is_dev_null(status)) {
            fail(epd_pictures::not_regular_reason(status.st_mode));
            ::close(fd);
            return false;
        }
        fd_ = fd;  // /dev/null: nothing to lock or empty
        owner_ = ::getpid();
        abrupt_end::add_file(this);
        return true;
    }
    // One run at a time writes a file: a second one (or a second output of
    // one run naming the same file) is refused before it empties it.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        fail(errno == EWOULDBLOCK ? std::string("another run writes it") : std::strerror(errno));
        ::close(fd);
        return false;
    }
    if (::ftruncate(fd, 0) != 0) {
        fail(errno);
        ::close(fd);
        return false;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    fd_ = fd;
    owner_ = ::getpid();
    abrupt_end::add_file(this);
    return true;
}

bool OutputFile::ours() const { return owner_ == ::getpid(); }

void OutputFile::fail(int error_number) { fail(std::string(std::strerror(error_number))); }

void OutputFile::fail(const std::string& reason) {
    if (failed()) return;
    const FileSection section;
    error_ = reason;
    if (says_failures_) std::fprintf(stderr, "virtual board: %s: %s\n", shown(path_).c_str(), error_.c_str());
    // A partial line would pass for a whole one: the file ends where its
    // last whole line does (a file that cannot grow can still be cut).
    if (fd_ >= 0 && ours() && size_ > line_end_ && ftruncate(fd_, line_end_) == 0) size_ = line_end_;
    buffer_.clear();
}

bool OutputFile::write_all(std::string_view bytes) {
    if (!ours()) return false;
    while (!bytes.empty()) {
        const ssize_t done = ::write(fd_, bytes.data(), bytes.size());
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) {
            fail(done < 0 ? errno : EIO);
            return false;
        }
        const std::string_view written = bytes.substr(0, static_cast<std::size_t>(done));
        if (const auto newline = written.rfind('\n'); newline != std::string_view::npos)
            line_end_ = size_ + static_cast<off_t>(newline) + 1;
        size_ += done;
        bytes.remove_prefix(static_cast<std::size_t>(done));
    }
    return true;
}

void OutputFile::write_out(std::string_view more) {
    if (fd_ < 0 || failed()) return;
    const FileSection section;
    if (!buffer_.empty()) {
        if (!write_all(buffer_)) return;
        buffer_.clear();
    }
    if (more.size() >= capacity_)
        write_all(more);
    else
        buffer_.append(more);
}

void OutputFile::close() {
    if (fd_ < 0) return;
    const FileSection section;
    flush();
    abrupt_end::remove_file(this);
    if (::close(std::exchange(fd_, -1)) != 0 && errno != EINTR) fail(errno);
}

void OutputFile::save_whole_lines() noexcept {
    if (fd_ < 0 || failed() || !ours()) return;
    const std::size_t whole = buffer_.rfind('\n') + 1;  // 0 when no newline
    if (whole == 0) return;
    const int saved_errno = errno;
    std::size_t done = 0;
    while (done < whole) {
        const ssize_t wrote = ::write(fd_, buffer_.data() + done, whole - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) {
            if (done > 0 && ::ftruncate(fd_, size_) == 0) ::lseek(fd_, size_, SEEK_SET);
            errno = saved_errno;
            return;
        }
        done += static_cast<std::size_t>(wrote);
    }
    size_ += static_cast<off_t>(whole);
    line_end_ = size_;
    buffer_.erase(0, whole);  // within its capacity: no allocation
    errno = saved_errno;
}

}  // namespace vboard::detail
