// What the board's files keep when a signal ends the process at once (a
// second Ctrl-C): the stop-signal handler writes out every open output file's
// buffered whole lines and removes the out directory's lock file, so that
// what was logged stays logged and no stale lock is left.
//
// The handler may only touch a file between two of its calls: each call that
// changes a file's buffer or descriptor, or the registry below, runs as a
// FileSection, and a signal that comes inside one is held and raised again
// as the section ends (a few microseconds later at most).
#pragma once

#include <atomic>
#include <csignal>
#include <string>

namespace vboard::detail {

class OutputFile;

namespace abrupt_end {

// Sections in progress, and a stop signal held until they end; 0 if none.
inline volatile std::sig_atomic_t section_depth = 0;
inline volatile std::sig_atomic_t held_signal = 0;

// Raises the held signal (held_signal cleared first).
void raise_held_signal();

}  // namespace abrupt_end

class FileSection {
  public:
    FileSection() noexcept {
        abrupt_end::section_depth = abrupt_end::section_depth + 1;
        std::atomic_signal_fence(std::memory_order_seq_cst);
    }
    ~FileSection() {
        std::atomic_signal_fence(std::memory_order_seq_cst);
        abrupt_end::section_depth = abrupt_end::section_depth - 1;
        if (abrupt_end::section_depth == 0 && abrupt_end::held_signal != 0) [[unlikely]]
            abrupt_end::raise_held_signal();
    }
    FileSection(const FileSection&) = delete;
    FileSection& operator=(const FileSection&) = delete;
};

namespace abrupt_end {

// The thread that writes the board's files: the one that started the run.
// A signal taken on another thread (lgpio's, a picture decoder's) is sent on
// to it, so that the handler never runs beside a file's call.
void set_writer_thread();
// Called first in a stop-signal handler: true when the handler must return
// at once, the signal held for the end of a section or sent on to the writer.
bool hold_or_forward(int signal_number);

// The registry of what is saved: open output files and held lock files.
void add_file(OutputFile* file);
void remove_file(OutputFile* file);
void add_lock(const std::string& path);
void remove_lock(const std::string& path);

// Writes every registered file's buffered whole lines (async-signal-safe;
// only outside a section).
void save_files();
// Removes the registered lock files (async-signal-safe): only when the
// process is about to end, as a living run still needs its lock.
void remove_locks();

}  // namespace abrupt_end

}  // namespace vboard::detail
