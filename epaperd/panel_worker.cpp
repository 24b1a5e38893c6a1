/*
 * Keeps the job queue and drives the panel for it. submit() files a record in records_ and puts
 * the request in the single slot pending_; run() moves it to current_ and hands it to run_job(),
 * which probes, refreshes, saves to the StateStore and closes the record through finish_locked().
 * mutex_ guards this bookkeeping but is let go around the slow panel calls, so other threads can
 * submit and read meanwhile. panel_ itself has no lock and must stay with the worker's thread.
 * changes_ is bumped after the bookkeeping changes, outside the lock.
 */
#include "panel_worker.h"

#include <ctime>

#include <epaper/error.hpp>

namespace epaperd {

namespace {

// How long a panel stays awake after a partial refresh, so that the next one
// is partial too (a sleep makes the next partial refresh a full one).
constexpr auto kAwakeAfterPartial = std::chrono::minutes(3);
// Finished jobs kept for GET /api/jobs/ID.
constexpr std::size_t kRecordsKept = 1000;

// Indexed by the order of PanelWorker::State, so a new state needs its name at the same position
// here. It takes an int because State is private to the class.
const char* state_name(int state) {
    static const char* const names[] = {"queued", "refreshing", "shown", "superseded", "failed"};
    return names[state];
}

// The probe's verdict in epaper_doctor's words, empty when the panel answered.
std::string probe_finding(const epaper::ProbeResult& probe) {
    // The checks follow the order in which BUSY moves during a probe: ready, risen, fallen. The
    // first stage that failed decides the text, since the later ones mean nothing without it.
    if (!probe.ready_after_reset)
        return "BUSY stayed high for more than 1 s after the reset pulse: check BUSY (pin 18), the panel's "
               "3.3 V supply and its cable (epaper_doctor tells more)";
    if (!probe.rose)
        return "BUSY never rose after 0x12 (software reset): the controller did not receive the command: check DIN "
               "(pin 19), CLK (pin 23), CS (pin 24) and DC (pin 22), and that the panel is on SPI0 with CE0 "
               "(epaper_doctor tells more)";
    if (!probe.fell)
        return "BUSY rose after 0x12 (software reset) and stayed high past 1 s: check BUSY (pin 18) and the panel's "
               "3.3 V supply (epaper_doctor tells more)";
    return "";
}

// Two decimals of a second: 15023 ms gives "15.02 s".
std::string seconds_text(std::chrono::steady_clock::duration took) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f s", std::chrono::duration<double>(took).count());
    return text;
}

}  // namespace

// Numbering goes on from the stored state. learned_ms_ gets an entry for each refresh kind because
// expected_ms() reads it with at(); the figures are first estimates that run_job() replaces with
// measured times.
PanelWorker::PanelWorker(epaper::Panel panel, StateStore& state, DaemonLog& log, ChangeSignal& changes,
                         std::optional<QuietHours> quiet)
    : panel_(std::move(panel)), state_(state), log_(log), changes_(changes), quiet_(quiet),
      next_id_(state.first_free_id()),
      learned_ms_{{RefreshKind::Full, 15000}, {RefreshKind::Fast, 15000}, {RefreshKind::Partial, 400}} {}

// Callable from other threads. It returns as soon as the job is in the slot, so the result is to
// be read later through job_json().
Submitted PanelWorker::submit(JobRequest job) {
    Submitted out;
    {
        std::lock_guard lock(mutex_);
        if (!panel_answers_ || stopping_) {
            out.refusal = stopping_ ? "epaperd is stopping" : "the panel does not answer: " + finding_;
            // A refusal also asks run() for a fresh probe, so a panel that answers again is
            // accepted on a later try. During a stop no probe is wanted.
            probe_wanted_ = !stopping_;
            wake_.notify_all();
            return out;
        }
        out.accepted = true;
        out.id = next_id_++;
        Record record;
        record.id = out.id;
        record.kind = job.kind;
        record.refresh = job.refresh;
        record.source = job.source;
        record.options = job.options;
        record.submitted_at = utc_now_text();
        records_[out.id] = record;
        // Must come before pending_ is overwritten, as it needs the old id. With job 5 waiting,
        // submitting job 6 ends 5 as "superseded by job 6"; a job already refreshing is in
        // current_ and is not touched.
        if (pending_) finish_locked(records_[pending_->id], State::Superseded, "superseded by job " + std::to_string(out.id));
        pending_ = Pending{out.id, std::move(job)};
    }
    wake_.notify_all();
    changes_.bump();
    return out;
}

// The caller holds mutex_. Call it once for a record: each call adds the id to finished_, and a
// second entry would count twice towards the limit.
void PanelWorker::finish_locked(Record& record, State state, const std::string& message) {
    record.state = state;
    record.message = message;
    record.ended_at = utc_now_text();
    finished_.push_back(record.id);
    // "job 3 (watch a.png) shown: full refresh in 15.02 s", "job 2 (...) superseded by job 3"
    const std::string name = state_name(static_cast<int>(state));
    std::string line = "job " + std::to_string(record.id) + " (" + record.source + ") ";
    // rfind from position 0 only tests the beginning, so a message that already opens with the
    // state's name does not get it twice.
    line += message.rfind(name, 0) == 0 ? message : message.empty() ? name : name + ": " + message;
    log_.line(line);
    forget_old_locked();
}

// Only ended jobs are counted, so the records of the waiting and the running job stay and the at()
// lookups on their ids hold. The 1001st ended job pushes out the one that ended first.
void PanelWorker::forget_old_locked() {
    while (finished_.size() > kRecordsKept) {
        records_.erase(finished_.front());
        finished_.pop_front();
    }
}

// The caller holds mutex_, since run_job() rewrites these times.
int PanelWorker::expected_ms(RefreshKind refresh) const { return learned_ms_.at(refresh); }

// The caller holds mutex_. Times and message appear only once they are set, and expected_ms only
// while the job refreshes.
nlohmann::json PanelWorker::record_json(const Record& r) const {
    nlohmann::json json = {{"id", r.id},
                           {"kind", r.kind == JobKind::Show ? "show" : "clear"},
                           {"refresh", refresh_name(r.refresh)},
                           {"state", state_name(static_cast<int>(r.state))},
                           {"source", r.source},
                           {"options", r.options},
                           {"submitted_at", r.submitted_at}};
    if (!r.started_at.empty()) json["started_at"] = r.started_at;
    if (!r.ended_at.empty()) json["ended_at"] = r.ended_at;
    if (!r.message.empty()) json["message"] = r.message;
    if (r.state == State::Refreshing) json["expected_ms"] = expected_ms(r.refresh);
    return json;
}

// Nothing for an id that was not given out or whose record has been forgotten.
std::optional<nlohmann::json> PanelWorker::job_json(std::uint64_t id) const {
    std::lock_guard lock(mutex_);
    const auto found = records_.find(id);
    if (found == records_.end()) return std::nullopt;
    return record_json(found->second);
}

nlohmann::json PanelWorker::status_json() const {
    std::lock_guard lock(mutex_);
    nlohmann::json status;
    // "quiet" means a job is being held back; quiet hours with an empty slot still read "idle".
    status["state"] = current_ ? "refreshing" : waiting_quiet_ ? "quiet" : "idle";
    status["panel"] = panel_awake_ ? "awake" : "asleep";
    status["job"] = current_ ? record_json(records_.at(*current_)) : nlohmann::json();
    status["queue"] = nlohmann::json::array();
    if (pending_) status["queue"].push_back(record_json(records_.at(pending_->id)));
    status["last_refresh"] = last_refresh_;
    status["probe"] = probe_;
    status["panel_answers"] = panel_answers_;
    status["quiet_hours"] = quiet_ ? nlohmann::json(quiet_->text()) : nlohmann::json();
    status["expected_ms"] = {{"full", expected_ms(RefreshKind::Full)},
                             {"fast", expected_ms(RefreshKind::Fast)},
                             {"partial", expected_ms(RefreshKind::Partial)}};
    // Takes the store's own mutex while mutex_ is held. The store must therefore not call back
    // into the worker under its lock, or the two could deadlock.
    status["glass_version"] = state_.glass_version();
    status["version"] = EPD_DAEMON_VERSION;
    return status;
}

int PanelWorker::quiet_minutes_left() const {
    if (!quiet_) return 0;
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return quiet_->minutes_left(local.tm_hour * 60 + local.tm_min);
}

// Called on the worker's thread without the lock.
bool PanelWorker::probe_panel(std::string& finding) {
    // The probe runs before the lock is taken, so status requests do not wait for it. Its verdict
    // in panel_answers_ then decides whether submit() accepts jobs.
    epaper::ProbeResult probe;
    std::string error;
    try {
        probe = panel_.probe();
        if (probe.held) probe = panel_.probe();  // the daemon was held while it timed BUSY: once more
    } catch (const epaper::Error& e) {
        error = e.what();
    }
    // After an exception `probe` holds no usable result, so the error's text is the finding and
    // the timings below are left out.
    finding = error.empty() ? probe_finding(probe) : error;
    std::lock_guard lock(mutex_);
    panel_awake_ = panel_.is_awake();
    panel_answers_ = finding.empty();
    finding_ = finding;
    probe_ = {{"at", utc_now_text()}, {"answered", panel_answers_}};
    if (!finding.empty()) probe_["finding"] = finding;
    if (error.empty() && probe.rose) probe_["rise_us"] = probe.rise_time.count();
    if (error.empty() && probe.fell) probe_["fall_us"] = probe.fall_time.count();
    return panel_answers_;
}

// Called without the lock, with current_ already set to this job. Both ways out finish the record
// and reset current_, or the status would go on showing a refresh.
void PanelWorker::run_job(Pending pending) {
    JobRequest& job = pending.job;
    const bool was_awake = panel_.is_awake();
    std::string finding;
    // An awake panel answered its last refresh; a probe would reset it and
    // make the next partial refresh a full one.
    if (!was_awake && !probe_panel(finding)) {
        std::lock_guard lock(mutex_);
        finish_locked(records_.at(pending.id), State::Failed, "the panel does not answer: " + finding);
        current_.reset();
        return;
    }
    {
        std::lock_guard lock(mutex_);
        panel_awake_ = true;  // the show wakes it
    }
    changes_.bump();
    const std::string started = utc_now_text();
    const auto start = std::chrono::steady_clock::now();
    std::string failure;
    try {
        const bool clear = job.kind == JobKind::Clear;
        switch (job.refresh) {
            case RefreshKind::Full: clear ? panel_.clear() : panel_.show(job.picture); break;
            case RefreshKind::Fast: clear ? panel_.clear_fast() : panel_.show_fast(job.picture); break;
            // A clear has no partial form here: it runs the same clear() as a full one.
            case RefreshKind::Partial: clear ? panel_.clear() : panel_.show_partial(job.picture); break;
        }
    } catch (const epaper::Error& e) {
        failure = e.what();
        if (e.kind() == epaper::ErrorKind::BusyTimeout)
            failure = "the panel stopped answering (busy for longer than " + std::to_string(EPD_BUSY_TIMEOUT_MS) +
                      " ms): " + failure;
    }
    // Taken before the state is saved, so disk writes do not count in the learned time.
    const auto took = std::chrono::steady_clock::now() - start;
    const std::string ended = utc_now_text();
    if (failure.empty()) {
        try {
            if (job.kind == JobKind::Clear) {
                state_.record_cleared(pending.id, refresh_name(job.refresh), ended);
            } else {
                state_.record_shown(pending.id, job.picture, refresh_name(job.refresh), job.options, ended);
            }
        } catch (const std::exception& e) {
            // The glass has already changed, so a failed save is only logged and the job still
            // ends as shown.
            log_.line(std::string("the state was not saved: ") + e.what());
        }
    }
    // A partial refresh keeps the panel awake for the next; anything else sleeps.
    const bool stopping = [&] {
        // The lock covers just this read; sleeping and probing below run without it.
        std::lock_guard lock(mutex_);
        return stopping_;
    }();
    if (!failure.empty() || job.refresh != RefreshKind::Partial || stopping) panel_.sleep();
    // Brings panel_answers_ up to date after a failure, so that the next submit() is judged by the
    // panel's present condition. The job keeps its own failure text, not this finding.
    if (!failure.empty() && !stopping) probe_panel(finding);

    std::lock_guard lock(mutex_);
    Record& record = records_.at(pending.id);
    const char* kind = job.refresh == RefreshKind::Partial && panel_.partials_since_full() == 0 && failure.empty()
                           ? "full"  // libepaper made this partial refresh a full one
                           : refresh_name(job.refresh);
    if (failure.empty()) {
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(took).count();
        // Files the time under the kind that really ran. A partial job made full that took 15020
        // ms updates Full and leaves Partial at, say, 400 ms.
        learned_ms_[job.refresh == RefreshKind::Partial && std::string(kind) == "full" ? RefreshKind::Full
                                                                                        : job.refresh] =
            static_cast<int>(ms);
        last_refresh_ = {{"job", pending.id}, {"kind", kind}, {"start", started}, {"end", ended}, {"ms", ms}};
        finish_locked(record, State::Shown, std::string(kind) + " refresh in " + seconds_text(took));
    } else {
        finish_locked(record, State::Failed, failure);
    }
    panel_awake_ = panel_.is_awake();
    // Start of the waking time that run() measures before it puts the panel to sleep.
    awake_since_ = std::chrono::steady_clock::now();
    current_.reset();
}

// The lock is held at the top of each pass and released around panel work. Each branch goes back
// to the top, because stopping_, pending_ and probe_wanted_ may have changed while it was
// released.
void PanelWorker::run() {
    std::string finding;
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        // A waiting job goes first and the flag stays set until the slot is empty.
        if (probe_wanted_ && !pending_) {
            probe_wanted_ = false;
            lock.unlock();
            probe_panel(finding);
            changes_.bump();
            lock.lock();
            continue;
        }
        if (pending_) {
            const int quiet_left = quiet_minutes_left();
            if (quiet_left > 0) {
                waiting_quiet_ = true;
                changes_.bump();
                // To the start of the minute the quiet hours end at.
                const std::time_t now = std::time(nullptr);
                // With 2 minutes left at 06:58:20 this waits 120 - 20 = 100 s, to 07:00:00. Only a
                // stop cuts it short: a newer job just replaces pending_ and is the one that
                // starts. The next pass reads the clock again before it runs anything.
                wake_.wait_for(lock, std::chrono::seconds(quiet_left * 60 - now % 60),
                               [&] { return stopping_; });
                waiting_quiet_ = false;
                continue;
            }
            // Emptying the slot and setting current_ under one lock means no reader finds the job
            // in neither place, and a submit() during the refresh fills the slot afresh.
            Pending job = std::move(*pending_);
            pending_.reset();
            current_ = job.id;
            Record& record = records_.at(job.id);
            record.state = State::Refreshing;
            record.started_at = utc_now_text();
            lock.unlock();
            changes_.bump();
            run_job(std::move(job));
            changes_.bump();
            lock.lock();
            continue;
        }
        if (panel_awake_) {
            const bool woken = wake_.wait_until(lock, awake_since_ + kAwakeAfterPartial,
                                                [&] { return stopping_ || pending_ || probe_wanted_; });
            // False means the time ran out with nothing to do. A job submitted while the lock is
            // open for the sleep is picked up in the next pass.
            if (!woken) {
                lock.unlock();
                panel_.sleep();
                lock.lock();
                panel_awake_ = panel_.is_awake();
                changes_.bump();
            }
            continue;
        }
        wake_.wait(lock, [&] { return stopping_ || pending_ || probe_wanted_; });
    }
    // Nothing can enter the slot after this, since submit() refuses under the same mutex once
    // stopping_ is set.
    if (pending_) {
        finish_locked(records_.at(pending_->id), State::Failed, "epaperd stopped before the job began");
        pending_.reset();
    }
    lock.unlock();
    // Read before close() so that the log can tell whether the panel was still awake.
    const bool awake = panel_.is_awake();
    panel_.close();
    log_.line(awake ? "stopped: the panel was put to sleep" : "stopped: the panel is asleep");
    std::lock_guard relock(mutex_);
    panel_awake_ = false;
}

// Only asks for the stop; the caller joins the thread. The flag is set under the mutex so that
// run() cannot miss the wake between testing its condition and waiting.
void PanelWorker::stop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
}

}  // namespace epaperd
