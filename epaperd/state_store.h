// The state directory (--state): what the glass shows (glass.png), the last
// pictures shown (history/ID.png, the last 12) and state.json (the last job's
// options, the history, the last job id). Every file is written under a
// temporary name and renamed into place, the PNGs before the JSON that names
// them, so a process killed at any point leaves the state whole.
#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include <epaper/picture.hpp>

namespace epaperd {

inline constexpr std::size_t kHistoryLength = 12;

struct HistoryEntry {
    std::uint64_t id = 0;
    std::string shown_at;  // ISO 8601, UTC
    std::string refresh;   // full, fast or partial
    nlohmann::json options;  // as given, name to value
};

// Writes `bytes` to `path` atomically: a temporary name in its directory,
// fsync, rename, fsync of the directory. Throws std::runtime_error with the
// reason.
void write_file_atomically(const std::filesystem::path& path, const std::string& bytes);

class StateStore {
public:
    // Creates the directory (mode 0700) when missing and reads what a run
    // before left there; a state.json that does not parse is set aside as
    // state.json.bad and the state starts empty. Throws std::runtime_error
    // when the directory cannot be made or written.
    explicit StateStore(std::filesystem::path dir);

    const std::filesystem::path& dir() const noexcept { return dir_; }
    // The id after the highest one of an earlier run, so ids stay unique across restarts.
    std::uint64_t first_free_id() const;

    std::vector<std::uint8_t> glass_png() const;
    std::uint64_t glass_version() const;
    std::vector<HistoryEntry> history() const;
    std::optional<std::vector<std::uint8_t>> history_png(std::uint64_t id) const;
    nlohmann::json last_job() const;

    // A picture shown by job `id`: into the history and glass.png.
    void record_shown(std::uint64_t id, const epaper::Picture& picture, const std::string& refresh,
                      const nlohmann::json& options, const std::string& at);
    // The glass cleared to white by job `id`.
    void record_cleared(std::uint64_t id, const std::string& refresh, const std::string& at);

private:
    void write_state_locked();
    void set_glass_locked(const epaper::Picture& picture, std::uint64_t id);

    mutable std::mutex mutex_;
    std::filesystem::path dir_;
    std::vector<std::uint8_t> glass_png_;
    std::uint64_t glass_version_ = 0;
    std::uint64_t last_id_ = 0;
    nlohmann::json last_job_;
    std::vector<HistoryEntry> history_;  // oldest first
};

// Now as ISO 8601 UTC with milliseconds: 2027-01-04T01:40:00.123Z.
std::string utc_now_text();

}  // namespace epaperd
