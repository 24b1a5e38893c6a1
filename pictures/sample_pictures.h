// Sample pictures to try epaper_show with, made by the repository itself: a
// colour and grey gradient (a stand-in for a photo), a bar chart and a diagram
// of thin lines.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace epd_pictures {

struct SamplePicture {
    std::string name;  // file name, e.g. "gradient.png"
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;  // 3 bytes a pixel, rows top to bottom
};

// 500 x 244: hues left to right, light at the top to dark at the bottom, over
// a band of greys from black to white.
SamplePicture sample_gradient();

// 400 x 300: a bar chart on white, black axes and grid, bars in black and red.
SamplePicture sample_chart();

// 1000 x 488: a memory map, a class diagram and a box plot, their lines 1 to
// 3 pixels wide on white, four times the glass's size.
SamplePicture sample_diagram();

std::vector<SamplePicture> sample_pictures();

}  // namespace epd_pictures
