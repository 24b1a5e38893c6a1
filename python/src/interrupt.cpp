/*
 * Routes SIGINT to epaper's stop request while a SigintStop is installed, then gives the signal
 * back to Python. The handler and the objects share one flag, and a depth count under a mutex
 * decides who swaps the handler.
 */
#include "interrupt.h"

#include <csignal>
#include <mutex>

#include <pybind11/pybind11.h>

#include "epaper/panel.hpp"

namespace epaper_python {

namespace {

namespace py = pybind11;

std::atomic<bool> g_sigint{false};
// Calls from several threads at once: the first installs, the last restores.
std::mutex g_mutex;
int g_depth = 0;
struct sigaction g_python_action {};

extern "C" void on_sigint(int) {
    g_sigint.store(true, std::memory_order_relaxed);
    epaper::request_stop();
}

bool python_default_handler_in_main_thread() {
    py::module_ threading = py::module_::import("threading");
    if (!threading.attr("current_thread")().is(threading.attr("main_thread")())) return false;
    py::module_ signal = py::module_::import("signal");
    return signal.attr("getsignal")(SIGINT).is(signal.attr("default_int_handler"));
}

}  // namespace

SigintStop::SigintStop() {
    if (!python_default_handler_in_main_thread()) return;
    std::lock_guard lock(g_mutex);
    // An inner object must not save the action again: it would store on_sigint as Python's, and
    // the last restore would put the wrong handler back.
    if (g_depth++ == 0) {
        g_sigint.store(false);
        struct sigaction action {};
        action.sa_handler = on_sigint;
        sigemptyset(&action.sa_mask);
        sigaction(SIGINT, &action, &g_python_action);
    }
    installed_ = watched_ = true;
}

SigintStop::~SigintStop() { restore(); }

void SigintStop::restore() noexcept {
    if (!installed_) return;
    // Cleared first, so an explicit restore followed by the destructor lowers the depth once.
    installed_ = false;
    std::lock_guard lock(g_mutex);
    if (--g_depth == 0) sigaction(SIGINT, &g_python_action, nullptr);
}

bool SigintStop::interrupted() const noexcept {
    if (!watched_ || !g_sigint.load()) return false;
    epaper::clear_stop_request();
    return true;
}

}  // namespace epaper_python
