#include "show_inputs.h"

#include <png.h>

#include <algorithm>
#include <iterator>

#include "inks.h"
#include "png_maker.h"
#include "sample_pictures.h"

namespace show_test {

using png_test::encode_png;
using png_test::png_header_only;
using png_test::PngFormat;

namespace {

const PngFormat kRgba8{"rgba", PNG_COLOR_TYPE_RGB_ALPHA, 8, false, false};
const PngFormat kRgb8{"rgb", PNG_COLOR_TYPE_RGB, 8, false, false};

epd_pictures::RgbaPicture from_sample(const epd_show::SamplePicture& sample) {
    epd_pictures::RgbaPicture picture;
    picture.width = sample.width;
    picture.height = sample.height;
    for (std::size_t i = 0; i < sample.rgb.size(); i += 3) {
        picture.rgba.insert(picture.rgba.end(), {sample.rgb[i], sample.rgb[i + 1], sample.rgb[i + 2], 255});
    }
    return picture;
}

std::vector<std::uint8_t> cut(std::vector<std::uint8_t> bytes, std::size_t length) {
    bytes.resize(std::min(length, bytes.size()));
    return bytes;
}

}  // namespace

epd_pictures::RgbaPicture photo() {
    epd_pictures::RgbaPicture picture;
    picture.width = 300;
    picture.height = 200;
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            const auto r = static_cast<std::uint8_t>(255 * x / 299);
            const auto g = static_cast<std::uint8_t>(y < 100 ? 255 * y / 99 : 40);
            const auto b = static_cast<std::uint8_t>((x + y) % 256);
            const std::uint8_t a = x < 40 && y < 40 ? static_cast<std::uint8_t>(3 * (x + y)) : 255;
            picture.rgba.insert(picture.rgba.end(), {r, g, b, a});
        }
    }
    return picture;
}

epd_pictures::RgbaPicture ink_glass() {
    epd_pictures::RgbaPicture picture;
    picture.width = 250;
    picture.height = 122;
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            const epd_pictures::Rgb c = epd_pictures::ink_rgb(static_cast<epd_pictures::Ink>((x * x + 3 * y) % 3));
            picture.rgba.insert(picture.rgba.end(), {c.red, c.green, c.blue, 255});
        }
    }
    return picture;
}

std::vector<InputFile> good_files() {
    return {
        {"photo.png", encode_png(photo(), kRgba8)},
        {"ink-glass.png", encode_png(ink_glass(), {"palette", PNG_COLOR_TYPE_PALETTE, 2, true, false})},
        {"sample-gradient.png", encode_png(from_sample(epd_show::sample_gradient()), kRgb8)},
        {"sample-chart.png", encode_png(from_sample(epd_show::sample_chart()), kRgb8)},
    };
}

std::vector<BadFile> bad_files() {
    const std::vector<std::uint8_t> good = encode_png(photo(), kRgba8);
    std::vector<std::uint8_t> wrong_signature = good;
    wrong_signature[1] = 'Q';
    std::vector<std::uint8_t> corrupt = good;
    corrupt[corrupt.size() / 2] ^= 0x5A;  // inside the pixel data: its check fails
    std::vector<BadFile> files = {
        {"missing", {}, false, "FILE: No such file or directory"},
        {"text", {'h', 'e', 'l', 'l', 'o', '\n'}, true, "FILE: not a PNG file"},
        {"empty", {}, true, "FILE: not a PNG file"},
        {"wrong_signature", wrong_signature, true, "FILE: not a PNG file"},
        {"corrupt", corrupt, true, "FILE: "},
        {"huge", png_header_only(100000, 100000), true, "FILE: picture too large: 100000 x 100000 pixels"},
        {"too_wide", png_header_only(16385, 1), true, "FILE: picture too large: 16385 x 1 pixels"},
        {"too_many_pixels", png_header_only(8001, 8000), true, "FILE: picture too large: 8001 x 8000 pixels"},
        {"stdin_text", {'G', 'I', 'F', '8', '9', 'a'}, true, "standard input: not a PNG file"},
        {"stdin_truncated", cut(good, good.size() / 2), true, "standard input: file ends too early"},
    };
    // Cut inside the signature, the header, the pixel data, before and inside the end.
    const std::size_t size = good.size();
    const std::size_t cuts[] = {5, 8, 20, 33, size / 3, size / 2, size - 12, size - 1};
    for (std::size_t i = 0; i < std::size(cuts); ++i) {
        files.push_back({"truncated_" + std::to_string(i), cut(good, cuts[i]), true,
                         cuts[i] < 8 ? "FILE: not a PNG file" : "FILE: "});
    }
    return files;
}

std::string bad_file_name(const BadFile& file) { return "bad-" + file.name + ".png"; }

}  // namespace show_test
