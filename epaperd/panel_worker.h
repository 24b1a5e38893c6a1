// The panel's own thread: one job at a time, the newest show replacing one
// that waits (superseded), quiet hours, the probe that tells whether the
// panel answers, and the panel asleep between jobs. The HTTP server and the
// watched folder only submit and read; every call on the panel is made here.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include <epaper/panel.hpp>

#include "change_signal.h"
#include "daemon_log.h"
#include "job_options.h"
#include "quiet_hours.h"
#include "state_store.h"

namespace epaperd {

enum class JobKind { Show, Clear };

struct JobRequest {
    JobKind kind = JobKind::Show;
    RefreshKind refresh = RefreshKind::Full;
    epaper::Picture picture;  // white for a clear
    nlohmann::json options = nlohmann::json::object();  // as given
    std::string source;  // for the log: "http 127.0.0.1", "watch photo.png", "history 12"
};

struct Submitted {
    bool accepted = false;
    std::uint64_t id = 0;
    std::string refusal;  // why not: "the panel does not answer: <the probe's finding>", or the stop
};

class PanelWorker {
public:
    PanelWorker(epaper::Panel panel, StateStore& state, DaemonLog& log, ChangeSignal& changes,
                std::optional<QuietHours> quiet);

    // Queues the job, superseding one that waits; refused while the last
    // probe found the panel not answering (the worker probes it again).
    Submitted submit(JobRequest job);
    std::optional<nlohmann::json> job_json(std::uint64_t id) const;
    nlohmann::json status_json() const;

    // The thread's body: runs jobs until stop(), probing an asleep panel
    // before each; at the stop the job under way ends first, a waiting one
    // is failed, and the panel is put to sleep and closed.
    void run();
    void stop();

private:
    enum class State { Queued, Refreshing, Shown, Superseded, Failed };
    struct Record {
        std::uint64_t id = 0;
        JobKind kind = JobKind::Show;
        RefreshKind refresh = RefreshKind::Full;
        State state = State::Queued;
        std::string source, message, submitted_at, started_at, ended_at;
        nlohmann::json options;
    };
    struct Pending {
        std::uint64_t id;
        JobRequest job;
    };

    nlohmann::json record_json(const Record& record) const;
    void finish_locked(Record& record, State state, const std::string& message);
    void run_job(Pending pending);
    bool probe_panel(std::string& finding);
    void forget_old_locked();
    int expected_ms(RefreshKind refresh) const;
    int quiet_minutes_left() const;

    epaper::Panel panel_;
    StateStore& state_;
    DaemonLog& log_;
    ChangeSignal& changes_;
    std::optional<QuietHours> quiet_;

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    bool probe_wanted_ = false;
    bool waiting_quiet_ = false;
    std::uint64_t next_id_;
    std::optional<Pending> pending_;
    std::optional<std::uint64_t> current_;
    std::map<std::uint64_t, Record> records_;
    std::deque<std::uint64_t> finished_;  // oldest first, to forget
    std::map<RefreshKind, int> learned_ms_;
    bool panel_awake_ = false;
    std::chrono::steady_clock::time_point awake_since_;
    nlohmann::json last_refresh_;
    nlohmann::json probe_ = nullptr;
    bool panel_answers_ = true;
    std::string finding_;
};

}  // namespace epaperd
