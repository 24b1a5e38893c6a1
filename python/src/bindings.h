// The parts of the extension module, one function each; module.cpp joins them.
#pragma once

#include <pybind11/pybind11.h>

#include "epaper/epaper.hpp"

namespace epaper_python {

namespace py = pybind11;

// Ink, Orientation, Font and the picture options.
void bind_enums(py::module_& m);
// epaper.Picture and epaper.Canvas.
void bind_picture(py::module_& m);
// epaper.Panel and its probe's result.
void bind_panel(py::module_& m);

// LoadOptions from keyword arguments by epaper_show's names: strings as
// epaper_show takes them, whole numbers for rotate and contrast. Throws
// epaper::Error(BadArgument) with epaper_show's message.
epaper::LoadOptions load_options(const py::kwargs& options);

}  // namespace epaper_python
