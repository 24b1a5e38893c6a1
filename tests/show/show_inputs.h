// The files the runs of epaper_show read, shared by their generator
// (show_test_inputs) and the checks of the runs.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "png_file.h"

namespace show_test {

// 300 x 200: colours, greys and a transparent corner; nothing the inks show
// without fitting and mixing. Written as photo.png (8-bit RGBA).
epd_pictures::RgbaPicture photo();

// 250 x 122 in exactly the three inks. Written as ink-glass.png (a 2-bit
// palette, interlaced).
epd_pictures::RgbaPicture ink_glass();

// photo() stored turned a quarter counter-clockwise, as a phone held upright
// stores it: written as photo.jpg (progressive) with EXIF orientation 6.
// photo.jpg's twin photo-jpeg.png is photo() as a baseline JPEG under a PNG's
// name.
epd_pictures::RgbaPicture photo_portrait();

struct InputFile {
    std::string name;  // file name in the inputs directory
    std::vector<std::uint8_t> bytes;
};

// photo.png, ink-glass.png, the samples of the README (sample-gradient.png,
// sample-chart.png) and the JPEGs photo.jpg and photo-jpeg.png.
std::vector<InputFile> good_files();

// A file the program must refuse, the run that reads it (bad_<name>, named in
// tests/show/CMakeLists.txt), and how its line on standard error goes on after
// "epaper_show: ", with FILE standing for the file's path.
struct BadFile {
    std::string name;
    std::vector<std::uint8_t> bytes;
    bool written;  // false: the file does not exist
    std::string says;
    friend void PrintTo(const BadFile& file, std::ostream* os) { *os << file.name; }
};
std::vector<BadFile> bad_files();

// bad-<name>.png, or .jpg for the JPEGs
std::string bad_file_name(const BadFile& file);

}  // namespace show_test
