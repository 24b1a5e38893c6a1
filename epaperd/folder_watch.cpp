/*
 * Turns inotify events on one directory into show jobs. run() gathers names into a batch until the
 * events pause or the batch gets too old, then reloads the conf file if it changed and goes
 * through the batch from its newest file, reading, decoding and submitting to the worker. The
 * constructor already sets the watch and loads the options, so files that arrive before run() wait
 * in the kernel's queue. stop() wakes the poll through an eventfd.
 */
#include "folder_watch.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>

#include "conf_file.h"
#include "picture_input.h"

namespace epaperd {

namespace {

constexpr const char* kConfName = "epaperd.conf";
constexpr int kBatchGapMs = 200;
constexpr auto kBatchLongest = std::chrono::seconds(2);

bool ends_with(const std::string& name, std::string_view end) {
    return name.size() >= end.size() && name.compare(name.size() - end.size(), end.size(), end) == 0;
}

// The file's bytes, a regular file of at most `max_size` (no link followed).
bool read_file(const std::filesystem::path& path, std::size_t max_size, std::vector<std::uint8_t>& bytes,
               std::string& error) {
    // O_NOFOLLOW makes a symbolic link fail to open, and O_NONBLOCK keeps the open of a FIFO from
    // hanging before the fstat check can refuse it.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    struct stat info {};
    if (fd < 0 || ::fstat(fd, &info) != 0) {
        error = std::strerror(errno);
        if (fd >= 0) ::close(fd);
        return false;
    }
    if (!S_ISREG(info.st_mode) || static_cast<std::size_t>(info.st_size) > max_size) {
        error = S_ISREG(info.st_mode) ? "larger than --max-body (" + std::to_string(max_size) + " bytes)"
                                      : "not a regular file";
        ::close(fd);
        return false;
    }
    bytes.resize(static_cast<std::size_t>(info.st_size));
    // read() may return less than asked, so it repeats; a file that shrank after fstat ends the
    // loop early and is cut to the bytes read.
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
    bytes.resize(done);
    return true;
}

}  // namespace

bool ignored_name(const std::string& name) {
    return name.empty() || name[0] == '.' || ends_with(name, "~") || ends_with(name, ".part") ||
           ends_with(name, ".tmp") || ends_with(name, ".crdownload");
}

FolderWatch::FolderWatch(std::filesystem::path dir, std::size_t max_size, PanelWorker& worker, DaemonLog& log)
    : dir_(std::move(dir)), max_size_(max_size), worker_(worker), log_(log) {
    inotify_ = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    stop_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (inotify_ < 0 || stop_ < 0 ||
        ::inotify_add_watch(inotify_, dir_.c_str(), IN_CLOSE_WRITE | IN_MOVED_TO | IN_ONLYDIR) < 0) {
        // Kept before the closes, which may change errno. They are done here because the
        // destructor does not run when the constructor throws.
        const std::string reason = std::strerror(errno);
        if (inotify_ >= 0) ::close(inotify_);
        if (stop_ >= 0) ::close(stop_);
        throw std::runtime_error(dir_.string() + ": cannot be watched: " + reason);
    }
    load_conf();
}

FolderWatch::~FolderWatch() {
    ::close(inotify_);
    ::close(stop_);
}

void FolderWatch::load_conf() {
    // Starts from the defaults, not from options_, so a line removed from the file goes back to
    // its default.
    JobOptions options;
    std::vector<std::uint8_t> bytes;
    std::string error;
    const auto path = dir_ / kConfName;
    if (!std::filesystem::exists(path)) {
        options_ = options;
        return;
    }
    if (!read_file(path, 64 * 1024, bytes, error) ||
        !parse_conf(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), options, error)) {
        log_.line(path.string() + ": " + error + "; the options before it are kept");
        return;
    }
    options_ = options;
    log_.line(path.string() + ": options taken");
}

void FolderWatch::take_batch(const std::vector<std::string>& names) {
    // From the last file back to the first good one; those before it are skipped.
    std::size_t shown = names.size();
    // `shown` equal to names.size() means nothing is taken yet. A picture that reads and decodes
    // ends the search even when the worker refuses it, so no older file is tried instead.
    for (std::size_t i = names.size(); i-- > 0 && shown == names.size();) {
        std::vector<std::uint8_t> bytes;
        std::string error;
        if (!read_file(dir_ / names[i], max_size_, bytes, error)) {
            log_.line("watch " + names[i] + ": not shown: " + error);
            continue;
        }
        Decoded decoded = decode_picture(bytes, options_);
        if (!decoded.ok) {
            log_.line("watch " + names[i] + ": not shown: " + decoded.message);
            continue;
        }
        nlohmann::json given = nlohmann::json::object();
        for (const auto& [name, value] : options_.given) given[name] = value;
        const Submitted submitted = worker_.submit(
            {JobKind::Show, options_.refresh, std::move(decoded.picture), given, "watch " + names[i]});
        log_.line("watch " + names[i] + (submitted.accepted ? ": job " + std::to_string(submitted.id)
                                                            : ": not shown: " + submitted.refusal));
        shown = i;
    }
    for (std::size_t i = 0; i < shown && shown < names.size(); ++i)
        log_.line("watch " + names[i] + ": skipped: " + names[shown] + " came after it");
}

void FolderWatch::run() {
    pollfd fds[2] = {{inotify_, POLLIN, 0}, {stop_, POLLIN, 0}};
    alignas(inotify_event) char buffer[64 * 1024];
    std::vector<std::string> batch;
    bool conf_changed = false;
    auto batch_start = std::chrono::steady_clock::now();
    for (;;) {
        // Idle: no timeout. In a batch: until a gap of kBatchGapMs or its longest.
        const int timeout = batch.empty() && !conf_changed ? -1 : kBatchGapMs;
        const int ready = ::poll(fds, 2, timeout);
        if (ready < 0 && errno == EINTR) continue;
        // Tested before the events, so a stop leaves a batch still gathering unshown.
        if (ready < 0 || (fds[1].revents & POLLIN) != 0) return;
        const bool more = ready > 0 && (fds[0].revents & POLLIN) != 0;
        if (more) {
            const ssize_t n = ::read(inotify_, buffer, sizeof buffer);
            for (ssize_t at = 0; n > 0 && at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                // Moves on before the `continue`s below, which would otherwise repeat the same
                // event for ever. `len` counts the name with its padding NULs.
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
                if ((event->mask & IN_Q_OVERFLOW) != 0) log_.line("watch: events were lost (the kernel's queue overflowed)");
                if (event->len == 0) continue;
                const std::string name = event->name;
                if (name == kConfName) {
                    conf_changed = true;
                    continue;
                }
                if (ignored_name(name)) continue;
                if (batch.empty()) batch_start = std::chrono::steady_clock::now();
                // A name seen again moves to the end, so a, b, a becomes b, a: the order is that
                // of each file's last event.
                std::erase(batch, name);
                batch.push_back(name);
            }
        }
        // Due after 200 ms without an event, or more than 2 s after the first name, so a steady
        // stream cannot put off the show for ever. Files at 0, 150 and 300 ms are taken together
        // at about 500 ms.
        const bool batch_due = !more || std::chrono::steady_clock::now() - batch_start > kBatchLongest;
        // Done before the batch, so pictures copied together with a new conf file use its options.
        if (batch_due && conf_changed) {
            load_conf();
            conf_changed = false;
        }
        if (batch_due && !batch.empty()) {
            take_batch(batch);
            batch.clear();
        }
    }
}

void FolderWatch::stop() {
    // The eventfd's counter is never read back, so it stays readable and run() returns even when
    // stop() came first.
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(stop_, &one, sizeof one);
}

}  // namespace epaperd
