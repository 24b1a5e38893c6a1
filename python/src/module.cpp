// The extension module over one of libepaper's two libraries: built twice,
// as _epaper_real (libepaper.so, the real lgpio) and _epaper_virtual
// (libepaper-virtual.so, the virtual board), from these same sources.
#include <string>

#include "bindings.h"

#ifndef EPAPER_PYTHON_MODULE
#error "EPAPER_PYTHON_MODULE names the module"
#endif

namespace epaper_python {

namespace {

// The exception classes live in epaper._errors, shared by both modules, so an
// Error is the same class whichever board raised it.
const char* class_name(epaper::ErrorKind kind) {
    switch (kind) {
        case epaper::ErrorKind::LinkSetup: return "LinkSetupError";
        case epaper::ErrorKind::BusyTimeout: return "BusyTimeoutError";
        case epaper::ErrorKind::BadPicture: return "BadPictureError";
        case epaper::ErrorKind::BadArgument: return "BadArgumentError";
        case epaper::ErrorKind::PanelClosed: return "PanelClosedError";
        case epaper::ErrorKind::Stopped: return "StoppedError";
    }
    return "Error";
}

}  // namespace

epaper::LoadOptions load_options(const py::kwargs& options) {
    epaper::LoadOptions out;
    for (const auto& [key, value] : options) {
        const std::string name = py::str(key);
        // A number is taken by its text, as epaper_show would read it.
        const std::string text = py::str(value);
        epaper::set_load_option(out, name, text);
    }
    return out;
}

}  // namespace epaper_python

PYBIND11_MODULE(EPAPER_PYTHON_MODULE, m) {
    using namespace epaper_python;
    m.doc() = "libepaper: the 2.13-inch black/white/red e-paper panel";
    py::register_local_exception_translator([](std::exception_ptr p) {
        try {
            if (p) std::rethrow_exception(p);
        } catch (const epaper::Error& error) {
            py::object cls = py::module_::import("epaper._errors").attr(class_name(error.kind()));
            PyErr_SetString(cls.ptr(), error.what());
        }
    });
    bind_enums(m);
    bind_picture(m);
    bind_panel(m);
    // For a script's own signal handlers (SIGTERM, say): the panel call under
    // way stops at its next safe point with StoppedError.
    m.def("request_stop", &epaper::request_stop);
    m.def("stop_requested", &epaper::stop_requested);
    m.def("clear_stop_request", &epaper::clear_stop_request);
}
