// epaper.Panel: every call that talks to the panel runs without the GIL and
// with SIGINT turned into libepaper's stop request (interrupt.h).
#include <chrono>
#include <cmath>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>

#include <pybind11/stl.h>

#include "bindings.h"
#include "interrupt.h"

namespace epaper_python {

namespace {

using epaper::ErrorKind;
using epaper::Panel;
using epaper::Picture;

// error_already_set picks up the error pending in the interpreter, so the error is set first, and
// the caller must hold the GIL.
[[noreturn]] void raise_keyboard_interrupt() {
    PyErr_SetNone(PyExc_KeyboardInterrupt);
    throw py::error_already_set();
}

// `call` without the GIL; a SIGINT meanwhile stops it at the driver's next
// safe point and raises KeyboardInterrupt, whatever the call then did.
template <typename Call>
auto panel_call(Call&& call) {
    // Made before the GIL is released, since its constructor asks Python's threading and signal
    // modules.
    SigintStop stop;
    using Result = std::invoke_result_t<Call>;
    try {
        // A void result cannot be put in an optional, so such calls take their own branch with the
        // same steps.
        if constexpr (std::is_void_v<Result>) {
            {
                // The inner block gives the GIL back before anything below touches Python. If the
                // call throws, unwinding does the same before the catch is entered.
                py::gil_scoped_release release;
                call();
            }
            // Restoring comes before the question: once the last object has restored, a new SIGINT
            // goes to Python's own handler and cannot slip in unseen after the flag was read.
            stop.restore();
            if (stop.interrupted()) raise_keyboard_interrupt();
        } else {
            // The optional carries the result out of the block without the GIL, and spares Result
            // a default constructor.
            std::optional<Result> result;
            {
                py::gil_scoped_release release;
                result.emplace(call());
            }
            stop.restore();
            // A SIGINT that came as the call was finishing still raises, and the result is
            // dropped.
            if (stop.interrupted()) raise_keyboard_interrupt();
            return std::move(*result);
        }
    } catch (const epaper::Error&) {
        // A call cut short by Ctrl-C usually arrives here as an epaper::Error; KeyboardInterrupt
        // then takes its place. Without a SIGINT the same error goes on to the module's exception
        // translator. Other exceptions pass by this handler, and the destructor of `stop` restores
        // the signal.
        stop.restore();
        if (stop.interrupted()) raise_keyboard_interrupt();
        throw;
    }
}

// Must run with the GIL held, because the message for a bad busy_limit is formatted by Python's
// float.
epaper::PanelConfig panel_config(int gpio_chip, int spi_speed_hz, double busy_limit, int full_refresh_every,
                                 const std::string& busy_wait) {
    epaper::PanelConfig config;
    config.gpio_chip = gpio_chip;
    config.spi_speed_hz = spi_speed_hz;
    // isfinite is needed for NaN, which would pass both comparisons, as each is false for it.
    if (!std::isfinite(busy_limit) || busy_limit < 0.001 || busy_limit > 3600)
        throw epaper::Error(ErrorKind::BadArgument,
                            "busy_limit " + std::string(py::str(py::float_(busy_limit))) +
                                " s is outside 0.001 to 3600 seconds");
    // Rounded to the nearest millisecond, not cut: 0.0029 s becomes 3 ms. The lower limit of 0.001
    // s is one whole millisecond.
    config.busy_limit = std::chrono::milliseconds(std::llround(busy_limit * 1000));
    config.full_refresh_every = full_refresh_every;
    if (busy_wait == "auto") config.busy_wait = epaper::BusyWait::Auto;
    else if (busy_wait == "polling") config.busy_wait = epaper::BusyWait::Polling;
    else throw epaper::Error(ErrorKind::BadArgument, "busy_wait is 'auto' or 'polling', not '" + busy_wait + "'");
    return config;
}

}  // namespace

void bind_panel(py::module_& m) {
    // module_local keeps the registration inside this extension module, so the two modules built
    // from these sources can each register their own classes in one interpreter.
    py::class_<epaper::ProbeResult>(m, "ProbeResult", py::module_local())
        .def_readonly("ready_after_reset", &epaper::ProbeResult::ready_after_reset)
        .def_readonly("rose", &epaper::ProbeResult::rose)
        .def_readonly("fell", &epaper::ProbeResult::fell)
        .def_readonly("held", &epaper::ProbeResult::held)
        .def_property_readonly("rise_time", [](const epaper::ProbeResult& r) { return r.rise_time.count() / 1e6; })
        .def_property_readonly("fall_time", [](const epaper::ProbeResult& r) { return r.fall_time.count() / 1e6; })
        .def_property_readonly("fall_window",
                               [](const epaper::ProbeResult& r) { return r.fall_window.count() / 1e6; })
        .def("answered", &epaper::ProbeResult::answered)
        .def("__repr__", [](const epaper::ProbeResult& r) {
            return std::string("<epaper.ProbeResult answered=") + (r.answered() ? "True" : "False") + ">";
        });

    py::class_<Panel>(m, "Panel", py::module_local())
        .def(py::init([](int gpio_chip, int spi_speed_hz, double busy_limit, int full_refresh_every,
                         const std::string& busy_wait) {
                 // The configuration is finished, and its errors thrown, before the GIL is let go;
                 // just the Panel's construction runs without it.
                 const epaper::PanelConfig config =
                     panel_config(gpio_chip, spi_speed_hz, busy_limit, full_refresh_every, busy_wait);
                 py::gil_scoped_release release;
                 return Panel(config);
             }),
             py::arg("gpio_chip") = -1, py::arg("spi_speed_hz") = 8'000'000, py::arg("busy_limit") = 40.0,
             py::arg("full_refresh_every") = 10, py::arg("busy_wait") = "auto")
        .def("show", [](Panel& p, const Picture& picture) { panel_call([&] { p.show(picture); }); })
        .def("show_fast", [](Panel& p, const Picture& picture) { panel_call([&] { p.show_fast(picture); }); })
        .def("clear", [](Panel& p) { panel_call([&] { p.clear(); }); })
        .def("clear_fast", [](Panel& p) { panel_call([&] { p.clear_fast(); }); })
        .def(
            "show_partial",
            [](Panel& p, const Picture& picture, std::optional<std::tuple<int, int, int, int>> window) {
                // None from Python stays an empty optional and is handed on as such. A tuple's
                // four numbers fill Window's fields in their declared order.
                std::optional<epaper::Window> w;
                if (window) w = epaper::Window{std::get<0>(*window), std::get<1>(*window), std::get<2>(*window),
                                               std::get<3>(*window)};
                panel_call([&] { p.show_partial(picture, w); });
            },
            py::arg("picture"), py::arg("window") = py::none())
        .def("show_base", [](Panel& p, const Picture& picture) { panel_call([&] { p.show_base(picture); }); })
        .def("probe", [](Panel& p) { return panel_call([&] { return p.probe(); }); })
        .def("busy_line_high", [](Panel& p) { return panel_call([&] { return p.busy_line_high(); }); })
        .def("sleep", [](Panel& p) { panel_call([&] { p.sleep(); }); })
        .def("close",
             [](Panel& p) {
                 // Closing does not go through panel_call, so SIGINT handling stays as it was:
                 // with Python's default handler, a Ctrl-C here surfaces after close returns.
                 py::gil_scoped_release release;
                 p.close();
             })
        .def_property_readonly("is_open", &Panel::is_open)
        .def_property_readonly("is_awake", &Panel::is_awake)
        .def_property_readonly("partials_since_full", &Panel::partials_since_full)
        .def_property_readonly("last_busy_wait", [](const Panel& p) { return p.last_busy_wait().count() / 1e6; })
        .def_property_readonly("waits_on_edges", &Panel::waits_on_edges)
        .def("__enter__", [](py::object self) { return self; })
        .def("__exit__", [](Panel& p, const py::args&) {
            {
                // Runs however the with block ended; the exception details passed as arguments are
                // ignored.
                py::gil_scoped_release release;
                p.close();
            }
            // False tells Python to let an exception from the with block carry on.
            return false;
        });
}

}  // namespace epaper_python
