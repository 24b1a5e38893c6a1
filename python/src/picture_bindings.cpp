// epaper.Picture and epaper.Canvas.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <pybind11/operators.h>
#include <pybind11/stl.h>

#include "bindings.h"

namespace epaper_python {

namespace {

using epaper::Canvas;
using epaper::ErrorKind;
using epaper::Font;
using epaper::Ink;
using epaper::Orientation;
using epaper::Picture;

// py::bytes copies the data, so the vector may go as soon as this returns.
py::bytes as_bytes(const std::vector<std::uint8_t>& bytes) {
    return py::bytes(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// Copies the data out of the Python object, so that later work can read it without the GIL. The
// copy itself needs the GIL.
std::vector<std::uint8_t> bytes_of(const py::object& data) {
    const std::string bytes = py::bytes(data);
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

// The format letter of a buffer, its byte-order mark dropped.
char format_letter(const std::string& format) {
    std::size_t i = 0;
    while (i < format.size() && (format[i] == '<' || format[i] == '=' || format[i] == '@' || format[i] == '!' ||
                                 format[i] == '>'))
        ++i;
    // Exactly one character must be left after the marks: "B" and "=B" both give 'B'. An empty
    // format or a longer one such as "BB" gives '?', which pixels_of accepts for no layout.
    return i + 1 == format.size() ? format[i] : '?';
}

// Pixels with the buffer protocol as 8-bit RGBA: H x W x 3 (RGB), H x W x 4
// (RGBA) or H x W (grey) of uint8, or H x W of uint16 (16-bit grey, scaled
// to 8 bits as libpng scales a 16-bit PNG: rounded). Any strides.
struct Pixels {
    // The rows in `rgba` follow one another without padding, four bytes a pixel, whatever the
    // strides of the source.
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgba;
};

Pixels pixels_of(const py::buffer& buffer) {
    // Call with the GIL held. `info` keeps the buffer's memory available for as long as the loop
    // below reads it.
    const py::buffer_info info = buffer.request();
    const char letter = format_letter(info.format);
    // The item size is checked beside the letter, so the loop's fixed reads of one or two bytes
    // match what the buffer declares.
    const bool grey = info.ndim == 2, wide = letter == 'H' && info.itemsize == 2;
    const bool byte = (letter == 'B' || letter == 'c') && info.itemsize == 1;
    // Any count of dimensions but 2 or 3 gives 0 channels, which the test below refuses. That test
    // must stay ahead of the size check, which reads shape[0] and shape[1]. An H x W x 1 array of
    // bytes passes as grey.
    const int channels = grey ? 1 : info.ndim == 3 ? static_cast<int>(info.shape[2]) : 0;
    if (!(byte && (channels == 1 || channels == 3 || channels == 4)) && !(wide && grey))
        throw epaper::Error(ErrorKind::BadArgument,
                            "pixels are H x W x 3 or H x W x 4 or H x W of uint8, or H x W of uint16; not " +
                                std::to_string(info.ndim) + " dimensions of format '" + info.format + "'");
    // load's limits, before the RGBA is allocated.
    if (info.shape[0] > 16384 || info.shape[1] > 16384 ||
        static_cast<std::uint64_t>(info.shape[0]) * static_cast<std::uint64_t>(info.shape[1]) > 64'000'000)
        throw epaper::Error(ErrorKind::BadPicture, "pixels of " + std::to_string(info.shape[1]) + " x " +
                                                       std::to_string(info.shape[0]) +
                                                       ": larger than 16384 pixels on a side or 64 megapixels");
    Pixels out;
    // The limits above make the narrowing to int harmless: a side is at most 16384.
    out.height = static_cast<int>(info.shape[0]);
    out.width = static_cast<int>(info.shape[1]);
    // The cast comes first so that the whole product is worked out in size_t. At the limit of
    // 64,000,000 pixels it is 256,000,000 bytes.
    out.rgba.resize(static_cast<std::size_t>(out.width) * out.height * 4);
    const auto* base = static_cast<const std::uint8_t*>(info.ptr);
    // Strides are in bytes and may be padded or negative, so each pixel's address is worked out
    // from `base` instead of stepping a pointer along. Grey has no third stride to read.
    const py::ssize_t sy = info.strides[0], sx = info.strides[1], sc = grey ? 0 : info.strides[2];
    std::uint8_t* to = out.rgba.data();
    // From here on the loop uses plain memory alone. The release is declared after `info` and so
    // destroyed before it: the GIL is held again when the buffer is handed back to Python.
    py::gil_scoped_release release;
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x, to += 4) {
            const std::uint8_t* from = base + y * sy + x * sx;
            if (wide) {
                std::uint16_t v;
                // Copied bytewise because a strided address need not be aligned for a 16-bit read.
                std::memcpy(&v, from, 2);
                // Adding half the divisor rounds to the nearest: 128 gives 0, 129 gives 1 and
                // 65535 gives 255. The largest sum, 16,744,192, fits in 32 bits.
                to[0] = to[1] = to[2] = static_cast<std::uint8_t>((v * 255u + 32767u) / 65535u);
                to[3] = 255;
            } else if (channels == 1) {
                to[0] = to[1] = to[2] = from[0];
                to[3] = 255;
            } else {
                for (int c = 0; c < 3; ++c) to[c] = from[c * sc];
                // Without an alpha channel the pixel is opaque.
                to[3] = channels == 4 ? from[3 * sc] : 255;
            }
        }
    return out;
}

}  // namespace

// Has to run before bind_picture: the default arguments there, such as Orientation::Landscape, are
// turned into Python objects while the methods are being defined, which needs these enums
// registered.
void bind_enums(py::module_& m) {
    py::enum_<Ink>(m, "Ink", py::module_local())
        .value("WHITE", Ink::White)
        .value("BLACK", Ink::Black)
        .value("RED", Ink::Red);
    py::enum_<Orientation>(m, "Orientation", py::module_local())
        .value("LANDSCAPE", Orientation::Landscape)
        .value("PORTRAIT", Orientation::Portrait);
    py::enum_<Font>(m, "Font", py::module_local())
        .value("SIZE8", Font::Size8)
        .value("SIZE12", Font::Size12)
        .value("SIZE16", Font::Size16)
        .value("SIZE20", Font::Size20)
        .value("SIZE24", Font::Size24);
    m.attr("GLASS_WIDTH") = epaper::kGlassWidth;
    m.attr("GLASS_HEIGHT") = epaper::kGlassHeight;
}

void bind_picture(py::module_& m) {
    py::class_<Picture>(m, "Picture", py::module_local())
        .def(py::init<Orientation, Ink>(), py::arg("orientation") = Orientation::Landscape,
             py::arg("fill") = Ink::White)
        .def_static(
            "load",
            [](const std::string& path, Orientation orientation, const py::kwargs& options) {
                // Reading the keyword arguments uses Python objects, so it is done before the GIL
                // is released. An unaccepted option also fails here, before the file is opened.
                const epaper::LoadOptions load = load_options(options);
                py::gil_scoped_release release;
                return Picture::load(path, orientation, load);
            },
            py::arg("path"), py::kw_only(), py::arg("orientation") = Orientation::Landscape)
        .def_static(
            "from_bytes",
            [](const py::object& data, Orientation orientation, const py::kwargs& options) {
                const epaper::LoadOptions load = load_options(options);
                // The copy lets the decoding run without the GIL and without holding on to the
                // caller's object.
                const std::vector<std::uint8_t> bytes = bytes_of(data);
                py::gil_scoped_release release;
                return Picture::load_bytes(bytes, orientation, load);
            },
            py::arg("data"), py::kw_only(), py::arg("orientation") = Orientation::Landscape)
        .def_static(
            "_from_pixels",
            [](const py::buffer& pixels, Orientation orientation, const py::kwargs& options) {
                const epaper::LoadOptions load = load_options(options);
                // pixels_of lets the GIL go for its own loop and has it back on return; the
                // release below is a second, separate one for the conversion to inks.
                const Pixels rgba = pixels_of(pixels);
                py::gil_scoped_release release;
                return Picture::from_rgba(rgba.width, rgba.height, rgba.rgba, orientation, load);
            },
            py::arg("pixels"), py::kw_only(), py::arg("orientation") = Orientation::Landscape)
        .def("to_png",
             [](const Picture& picture) {
                 // Declared outside the block so that it outlives the release: the encoding runs
                 // without the GIL, while making the Python bytes needs it.
                 std::vector<std::uint8_t> png;
                 {
                     py::gil_scoped_release release;
                     png = picture.png();
                 }
                 return as_bytes(png);
             })
        .def_property_readonly("width", &Picture::width)
        .def_property_readonly("height", &Picture::height)
        .def_property_readonly("orientation", &Picture::orientation)
        .def("at", &Picture::at, py::arg("x"), py::arg("y"))
        .def("set", &Picture::set, py::arg("x"), py::arg("y"), py::arg("ink"))
        .def("fill", &Picture::fill, py::arg("ink"))
        .def("has_red", &Picture::has_red)
        .def("glass",
             [](const Picture& picture) {
                 const std::vector<Ink> glass = picture.glass();
                 // One byte per pixel, holding the Ink's number. The length passed is a count of
                 // elements, so this relies on Ink being one byte wide.
                 return py::bytes(reinterpret_cast<const char*>(glass.data()), glass.size());
             })
        .def(py::self == py::self)
        .def("__repr__", [](const Picture& picture) {
            return std::string("<epaper.Picture ") + std::to_string(picture.width()) + " x " +
                   std::to_string(picture.height()) + ">";
        });

    // The canvas draws on the Picture it was given by reference. keep_alive<1, 2> keeps that
    // Picture alive as long as the Canvas, even in Canvas(Picture()), where the script holds no
    // other reference.
    py::class_<Canvas>(m, "Canvas", py::module_local())
        .def(py::init<Picture&>(), py::arg("picture"), py::keep_alive<1, 2>())
        .def("point", &Canvas::point, py::arg("x"), py::arg("y"), py::arg("ink") = Ink::Black, py::arg("size") = 1)
        .def("line", &Canvas::line, py::arg("x0"), py::arg("y0"), py::arg("x1"), py::arg("y1"),
             py::arg("ink") = Ink::Black, py::arg("width") = 1, py::arg("dotted") = false)
        .def("rectangle", &Canvas::rectangle, py::arg("x0"), py::arg("y0"), py::arg("x1"), py::arg("y1"),
             py::arg("ink") = Ink::Black, py::arg("filled") = false, py::arg("width") = 1)
        .def("circle", &Canvas::circle, py::arg("cx"), py::arg("cy"), py::arg("radius"), py::arg("ink") = Ink::Black,
             py::arg("filled") = false, py::arg("width") = 1)
        .def("text", &Canvas::text, py::arg("x"), py::arg("y"), py::arg("text"), py::arg("font"),
             py::arg("ink") = Ink::Black)
        .def_static("text_width", &Canvas::text_width, py::arg("text"), py::arg("font"));
    m.def("glyph_size", [](Font font) {
        const epaper::GlyphSize size = epaper::glyph_size(font);
        // A plain (width, height) tuple, so GlyphSize needs no Python class of its own.
        return py::make_tuple(size.width, size.height);
    });
}

}  // namespace epaper_python
