/*
 * Keeps what the glass shows, the recent pictures and the last job, in memory and in a state
 * directory. The constructor loads and tidies the directory; record_shown() and record_cleared()
 * then update memory and files together, and the getters return copies. One mutex covers both, so
 * the two stay in step for readers on other threads. PNG files are written before the state.json
 * that names them.
 */
#include "state_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "picture_input.h"

namespace epaperd {

namespace fs = std::filesystem;

namespace {

// Reads errno, so it must be called before anything else can change it.
[[noreturn]] void fail(const fs::path& path, const std::string& what) {
    throw std::runtime_error(path.string() + ": " + what + ": " + std::strerror(errno));
}

// A file that is missing or cannot be opened gives an empty string, not an error; the callers deal
// with that.
std::string read_whole(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string as_text(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

fs::path history_file(const fs::path& dir, std::uint64_t id) {
    return dir / "history" / (std::to_string(id) + ".png");
}

}  // namespace

std::string utc_now_text() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    // The part below a second, which gmtime_r cannot give: 1700000000123 ms leaves 123, printed as
    // ".123Z".
    const auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[96];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900, utc.tm_mon + 1,
                  utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, static_cast<int>(millis));
    return text;
}

// Writes a temporary file beside the target and renames it over it, so a reader or a restart finds
// the old content or the new, not half of one. The same directory keeps the rename within one
// filesystem. Throws on failure.
void write_file_atomically(const fs::path& path, const std::string& bytes) {
    const fs::path temporary = path.parent_path() / ("." + path.filename().string() + ".tmp");
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) fail(temporary, "cannot be written");
    std::size_t done = 0;
    while (done < bytes.size()) {
        // write() may take fewer bytes than asked, so the loop goes on from `done`; an interrupted
        // call is simply repeated.
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // close() and unlink() may change errno, and fail() must report the write's error.
            const int saved = errno;
            ::close(fd);
            ::unlink(temporary.c_str());
            errno = saved;
            fail(temporary, "write failed");
        }
        done += static_cast<std::size_t>(n);
    }
    // The data must be on disk before the rename, or a power cut could leave the final name on an
    // incomplete file.
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        ::unlink(temporary.c_str());
        fail(temporary, "could not be synced");
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) fail(path, "rename failed");
    // Syncing the directory makes the rename itself last through a power cut. It is best effort:
    // the new file is already in place if this fails.
    const int dir_fd = ::open(path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir_fd >= 0) {
        ::fsync(dir_fd);
        ::close(dir_fd);
    }
}

// Runs before other threads have the object, so it takes no lock. Throws when the directory cannot
// be made or written to.
StateStore::StateStore(fs::path dir) : dir_(std::move(dir)) {
    std::error_code ec;
    fs::create_directories(dir_ / "history", ec);
    if (ec) throw std::runtime_error(dir_.string() + ": the state directory cannot be made: " + ec.message());
    ::chmod(dir_.c_str(), 0700);
    if (::access(dir_.c_str(), W_OK) != 0) fail(dir_, "the state directory is not writable");

    const fs::path state = dir_ / "state.json";
    if (fs::exists(state)) {
        try {
            const nlohmann::json json = nlohmann::json::parse(read_whole(state));
            last_id_ = json.value("last_id", std::uint64_t{0});
            glass_version_ = json.value("glass_id", std::uint64_t{0});
            last_job_ = json.value("last_job", nlohmann::json());
            for (const auto& entry : json.value("history", nlohmann::json::array())) {
                HistoryEntry h{entry.at("id").get<std::uint64_t>(), entry.value("shown_at", ""),
                               entry.value("refresh", "full"), entry.value("options", nlohmann::json::object())};
                // An entry whose picture is gone is dropped, so history() offers only what had a
                // file at the start.
                if (fs::exists(history_file(dir_, h.id))) history_.push_back(std::move(h));
            }
        } catch (const nlohmann::json::exception&) {
            // An unreadable state is set aside under another name and the store starts empty. The
            // fields are reset because some may have been filled before the exception.
            fs::rename(state, dir_ / "state.json.bad", ec);
            last_id_ = glass_version_ = 0;
            last_job_ = nullptr;
            history_.clear();
        }
    }
    // A PNG no entry names (written before a kill that came before its JSON) goes.
    for (const auto& file : fs::directory_iterator(dir_ / "history", ec)) {
        bool named = false;
        for (const auto& h : history_) named = named || file.path() == history_file(dir_, h.id);
        if (!named) fs::remove(file.path(), ec);
    }
    const std::string glass = read_whole(dir_ / "glass.png");
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(glass.data());
    // With no usable glass.png the glass counts as blank, the same default picture a clear stores.
    if (sniff(bytes, glass.size()) == PictureKind::Png) {
        glass_png_.assign(bytes, bytes + glass.size());
    } else {
        glass_png_ = epaper::Picture().png();
    }
}

std::uint64_t StateStore::first_free_id() const {
    std::lock_guard lock(mutex_);
    return last_id_ + 1;
}

std::vector<std::uint8_t> StateStore::glass_png() const {
    std::lock_guard lock(mutex_);
    return glass_png_;
}

std::uint64_t StateStore::glass_version() const {
    std::lock_guard lock(mutex_);
    return glass_version_;
}

std::vector<HistoryEntry> StateStore::history() const {
    std::lock_guard lock(mutex_);
    return history_;
}

nlohmann::json StateStore::last_job() const {
    std::lock_guard lock(mutex_);
    return last_job_;
}

// Only ids named in history_ are read. The lock is kept during the read so that record_shown()
// cannot delete the file meanwhile.
std::optional<std::vector<std::uint8_t>> StateStore::history_png(std::uint64_t id) const {
    std::lock_guard lock(mutex_);
    for (const auto& h : history_) {
        if (h.id != id) continue;
        const std::string bytes = read_whole(history_file(dir_, id));
        return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
    }
    return std::nullopt;
}

// The caller holds mutex_. Memory changes first, so if the write throws, the getters still give
// what the panel now shows.
void StateStore::set_glass_locked(const epaper::Picture& picture, std::uint64_t id) {
    glass_png_ = picture.png();
    glass_version_ = id;
    write_file_atomically(dir_ / "glass.png", as_text(glass_png_));
}

void StateStore::record_shown(std::uint64_t id, const epaper::Picture& picture, const std::string& refresh,
                              const nlohmann::json& options, const std::string& at) {
    std::lock_guard lock(mutex_);
    set_glass_locked(picture, id);
    // The order guards against a kill midway: a picture without an entry is removed at the next
    // start, while an entry naming a missing file would lose a place in the history.
    write_file_atomically(history_file(dir_, id), as_text(glass_png_));
    history_.push_back({id, at, refresh, options});
    std::vector<std::uint64_t> dropped;
    // The oldest entries leave the list now, but their files go only after state.json has stopped
    // naming them.
    while (history_.size() > kHistoryLength) {
        dropped.push_back(history_.front().id);
        history_.erase(history_.begin());
    }
    last_id_ = std::max(last_id_, id);
    last_job_ = {{"id", id}, {"kind", "show"}, {"refresh", refresh}, {"options", options}, {"shown_at", at}};
    write_state_locked();
    std::error_code ec;
    // Errors are ignored: a file left behind has no entry and is removed at the next start.
    for (std::uint64_t old : dropped) fs::remove(history_file(dir_, old), ec);
}

// A clear changes the glass and its version but adds no history entry.
void StateStore::record_cleared(std::uint64_t id, const std::string& refresh, const std::string& at) {
    std::lock_guard lock(mutex_);
    set_glass_locked(epaper::Picture(), id);
    last_id_ = std::max(last_id_, id);
    last_job_ = {{"id", id}, {"kind", "clear"}, {"refresh", refresh}, {"shown_at", at}};
    write_state_locked();
}

// The caller holds mutex_. The whole state is written anew each time, with the keys the
// constructor reads back.
void StateStore::write_state_locked() {
    nlohmann::json history = nlohmann::json::array();
    for (const auto& h : history_)
        history.push_back({{"id", h.id}, {"shown_at", h.shown_at}, {"refresh", h.refresh}, {"options", h.options}});
    const nlohmann::json state = {
        {"last_id", last_id_}, {"glass_id", glass_version_}, {"last_job", last_job_}, {"history", history}};
    write_file_atomically(dir_ / "state.json", state.dump(2) + "\n");
}

}  // namespace epaperd
