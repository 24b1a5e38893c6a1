/*
 * Keeps fixed tables of open output files and held lock paths that a stop-signal handler can walk
 * without allocating. Each add and remove runs inside a FileSection, so a signal that lands
 * mid-change is parked by hold_or_forward and delivered by raise_held_signal once the outermost
 * section ends. The handler goes on to save_files and remove_locks only when hold_or_forward
 * returns false.
 */
#include "outputs/abrupt_end.h"

#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "outputs/output_file.h"

namespace vboard::detail::abrupt_end {

namespace {

// A run has a few files open (wire.log, the VCD, the call record) and holds
// one lock; the rest of the slots are for in-process tests' files.
constexpr int kFileSlots = 16;
constexpr int kLockSlots = 4;
constexpr std::size_t kLockPathBytes = 4096;

OutputFile* files[kFileSlots] = {};
char locks[kLockSlots][kLockPathBytes] = {};
pid_t lock_owners[kLockSlots] = {};  // a forked child leaves its parent's locks alone

volatile std::sig_atomic_t writer_known = 0;
pthread_t writer{};

}  // namespace

// The number is copied out and cleared before std::raise, because the handler runs inside that
// call and may store a signal of its own.
void raise_held_signal() {
    const int signal_number = held_signal;
    held_signal = 0;
    std::raise(signal_number);
}

void set_writer_thread() {
    const FileSection section;
    writer = pthread_self();
    writer_known = 1;
}

// Forwarding is tried first, since the section depth describes the writer's calls; on the writer
// itself, an open section means hold.
bool hold_or_forward(int signal_number) {
    if (writer_known && !pthread_equal(pthread_self(), writer)) {
        if (pthread_kill(writer, signal_number) == 0) return true;
    }
    if (section_depth > 0) {
        held_signal = signal_number;
        return true;
    }
    return false;
}

void add_file(OutputFile* file) {
    const FileSection section;
    for (OutputFile*& slot : files) {
        if (slot == nullptr) {
            slot = file;
            return;
        }
    }
}

void remove_file(OutputFile* file) {
    const FileSection section;
    for (OutputFile*& slot : files)
        if (slot == file) slot = nullptr;
}

void add_lock(const std::string& path) {
    // The longest path kept is 4095 bytes plus its NUL; a longer one stays unregistered, as a
    // shortened copy could name another file.
    if (path.size() >= kLockPathBytes) return;
    const FileSection section;
    for (int i = 0; i < kLockSlots; ++i) {
        if (locks[i][0] == '\0') {
            std::memcpy(locks[i], path.c_str(), path.size() + 1);
            lock_owners[i] = ::getpid();
            return;
        }
    }
}

void remove_lock(const std::string& path) {
    const FileSection section;
    for (char* slot : locks)
        if (path == slot) slot[0] = '\0';
}

void save_files() {
    for (OutputFile* file : files)
        if (file != nullptr) file->save_whole_lines();
}

void remove_locks() {
    const pid_t self = ::getpid();
    for (int i = 0; i < kLockSlots; ++i) {
        if (locks[i][0] == '\0') continue;
        if (lock_owners[i] == self) ::unlink(locks[i]);
        locks[i][0] = '\0';
    }
}

}  // namespace vboard::detail::abrupt_end
