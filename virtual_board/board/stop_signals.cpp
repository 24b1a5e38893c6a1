// The board's watch on the stop signals. The program's handler stays in
// charge: the board's handler, put in front of it with the same mask and
// flags, only notes the signal and writes out the files' whole lines first,
// and removes the out directory's lock when the program's handler has left
// the signal to end the process (a second signal).
#include <cerrno>
#include <csignal>

#include "board/board_state.h"
#include "outputs/abrupt_end.h"

namespace vboard::detail {

namespace {

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int kSignalSlots = 65;

volatile std::sig_atomic_t noted_signal = 0;
struct sigaction program_action[kSignalSlots];

// Whether `signal_number`, pending with its default action, ends the process
// as soon as the handler returns.
bool ends_the_process(int signal_number) {
    struct sigaction current {};
    sigset_t pending;
    return sigaction(signal_number, nullptr, &current) == 0 && !(current.sa_flags & SA_SIGINFO) &&
           current.sa_handler == SIG_DFL && sigpending(&pending) == 0 && sigismember(&pending, signal_number) == 1;
}

extern "C" void note_then_pass_on(int signal_number, siginfo_t* info, void* context) {
    if (abrupt_end::hold_or_forward(signal_number)) return;
    const int saved_errno = errno;
    if (noted_signal == 0) noted_signal = signal_number;
    abrupt_end::save_files();
    const struct sigaction& action = program_action[signal_number];
    if (action.sa_flags & SA_SIGINFO)
        action.sa_sigaction(signal_number, info, context);
    else if (action.sa_handler != SIG_DFL && action.sa_handler != SIG_IGN)
        action.sa_handler(signal_number);
    if (ends_the_process(signal_number)) abrupt_end::remove_locks();
    errno = saved_errno;
}

}  // namespace

void watch_stop_signals() {
    abrupt_end::set_writer_thread();
    for (const int signal_number : kStopSignals) {
        struct sigaction current {};
        if (sigaction(signal_number, nullptr, &current) != 0) continue;
        const bool handled = (current.sa_flags & SA_SIGINFO)
                                 ? current.sa_sigaction != nullptr
                                 : current.sa_handler != SIG_DFL && current.sa_handler != SIG_IGN;
        if (!handled || current.sa_sigaction == note_then_pass_on) continue;
        program_action[signal_number] = current;
        struct sigaction watch = current;
        watch.sa_sigaction = note_then_pass_on;
        watch.sa_flags = current.sa_flags | SA_SIGINFO;
        sigaction(signal_number, &watch, nullptr);
    }
}

int noted_stop_signal() { return noted_signal; }

int stopping_signal(int exit_status) {
    for (const int signal_number : kStopSignals) {
        if (exit_status != 128 + signal_number) continue;
        if (noted_signal == signal_number) return signal_number;
        // Delivered before the board watched it (the program's start, before
        // its first call of the library): the program's own handler took it.
        struct sigaction current {};
        if (noted_signal == 0 && sigaction(signal_number, nullptr, &current) == 0 &&
            ((current.sa_flags & SA_SIGINFO) || (current.sa_handler != SIG_DFL && current.sa_handler != SIG_IGN)))
            return signal_number;
    }
    return 0;
}

void clear_stop_signal() { noted_signal = 0; }

}  // namespace vboard::detail
