/*
 * Builds in memory the picture files that the runs of epaper_show read. Two pixel pictures are
 * computed from formulas and a third is one of them turned; with the samples they are encoded as
 * PNG or JPEG to make the good files. The bad files are short texts, headers alone, and damaged
 * copies of one good PNG and one good JPEG, paired with the message the program must answer with.
 * Nothing is kept between calls, so a test can build a picture again and compare it with what a
 * run left.
 */
#include "show_inputs.h"

#include <png.h>

#include <algorithm>
#include <iterator>

#include "inks.h"
#include "jpeg_maker.h"
#include "png_maker.h"
#include "sample_pictures.h"

namespace show_test {

using png_test::encode_png;
using png_test::png_header_only;
using png_test::PngFormat;

namespace {

const PngFormat kRgba8{"rgba", PNG_COLOR_TYPE_RGB_ALPHA, 8, false, false};
const PngFormat kRgb8{"rgb", PNG_COLOR_TYPE_RGB, 8, false, false};

// The samples hold three bytes a pixel and no alpha, so 255 (opaque) is added. The length of rgb
// has to be a multiple of 3, as the loop reads i + 1 and i + 2 unchecked.
epd_pictures::RgbaPicture from_sample(const epd_pictures::SamplePicture& sample) {
    epd_pictures::RgbaPicture picture;
    picture.width = sample.width;
    picture.height = sample.height;
    for (std::size_t i = 0; i < sample.rgb.size(); i += 3) {
        picture.rgba.insert(picture.rgba.end(), {sample.rgb[i], sample.rgb[i + 1], sample.rgb[i + 2], 255});
    }
    return picture;
}

// Works on its own copy, so the caller's bytes stay whole for the next cut. The minimum keeps
// resize from padding with zeros when length is past the end.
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
            // Integer division gives red 0 at x = 0, 127 at x = 150 and 255 at x = 299. Green
            // climbs to 255 at y = 99 and is 40 from y = 100 on; blue wraps, so x + y = 300 gives
            // 44.
            const auto r = static_cast<std::uint8_t>(255 * x / 299);
            const auto g = static_cast<std::uint8_t>(y < 100 ? 255 * y / 99 : 40);
            const auto b = static_cast<std::uint8_t>((x + y) % 256);
            // The sum is at most 39 + 39 = 78, which gives 234, so the product fits a byte and no
            // pixel of the corner is fully opaque.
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

// photo.png has to stay first: a test takes element 0 as the bytes the file on disk must still
// have.
std::vector<InputFile> good_files() {
    return {
        {"photo.png", encode_png(photo(), kRgba8)},
        {"ink-glass.png", encode_png(ink_glass(), {"palette", PNG_COLOR_TYPE_PALETTE, 2, true, false})},
        {"sample-gradient.png", encode_png(from_sample(epd_pictures::sample_gradient()), kRgb8)},
        {"sample-chart.png", encode_png(from_sample(epd_pictures::sample_chart()), kRgb8)},
        {"sample-diagram.png", encode_png(from_sample(epd_pictures::sample_diagram()), kRgb8)},
        {"photo.jpg", jpeg_test::encode_jpeg(photo_portrait(), {jpeg_test::JpegKind::Progressive, 90, 6})},
        {"photo-jpeg.png", jpeg_test::encode_jpeg(photo(), {jpeg_test::JpegKind::Baseline, 90})},
    };
}

epd_pictures::RgbaPicture photo_portrait() {
    // photo() turned a quarter counter-clockwise: orientation 6 turns it back.
    const epd_pictures::RgbaPicture upright = photo();
    epd_pictures::RgbaPicture stored{upright.height, upright.width, {}};
    for (int y = 0; y < stored.height; ++y) {
        for (int x = 0; x < stored.width; ++x) {
            // Stored pixel (x, y) comes from upright column 299 - y and row x: (0, 0) is the
            // upright top right corner, (0, 299) its top left.
            const std::uint8_t* p = upright.rgba.data() + 4 * (static_cast<std::size_t>(x) * upright.width +
                                                                (upright.width - 1 - y));
            stored.rgba.insert(stored.rgba.end(), p, p + 4);
        }
    }
    return stored;
}

std::vector<BadFile> bad_files() {
    const std::vector<std::uint8_t> good = encode_png(photo(), kRgba8);
    std::vector<std::uint8_t> wrong_signature = good;
    wrong_signature[1] = 'Q';
    std::vector<std::uint8_t> corrupt = good;
    corrupt[corrupt.size() / 2] ^= 0x5A;  // inside the pixel data: its check fails
    std::vector<BadFile> files = {
        {"missing", {}, false, "FILE: No such file or directory"},
        {"text", {'h', 'e', 'l', 'l', 'o', '\n'}, true, "FILE: not a PNG or JPEG file"},
        {"empty", {}, true, "FILE: not a PNG or JPEG file"},
        {"wrong_signature", wrong_signature, true, "FILE: not a PNG or JPEG file"},
        {"corrupt", corrupt, true, "FILE: "},
        {"huge", png_header_only(100000, 100000), true, "FILE: picture too large: 100000 x 100000 pixels"},
        {"too_wide", png_header_only(16385, 1), true, "FILE: picture too large: 16385 x 1 pixels"},
        {"too_many_pixels", png_header_only(8001, 8000), true, "FILE: picture too large: 8001 x 8000 pixels"},
        {"stdin_text", {'G', 'I', 'F', '8', '9', 'a'}, true, "standard input: not a PNG or JPEG file"},
        {"stdin_truncated", cut(good, good.size() / 2), true, "standard input: file ends too early"},
    };
    // Cut inside the signature, the header, the pixel data, before and inside the end.
    const std::size_t size = good.size();
    // A PNG signature is 8 bytes and the header chunk 25, so 33 ends just after the header. The
    // end chunk takes 12 bytes: size - 12 drops it whole, size - 1 cuts its checksum.
    const std::size_t cuts[] = {5, 8, 20, 33, size / 3, size / 2, size - 12, size - 1};
    for (std::size_t i = 0; i < std::size(cuts); ++i) {
        // The index becomes part of the run's name, so a cut put in the middle renames those after
        // it.
        files.push_back({"truncated_" + std::to_string(i), cut(good, cuts[i]), true,
                         cuts[i] < 8 ? "FILE: not a PNG or JPEG file" : "FILE: "});
    }

    const std::vector<std::uint8_t> jpeg = jpeg_test::encode_jpeg(photo(), {jpeg_test::JpegKind::Baseline, 90});
    std::vector<std::uint8_t> wrong_marker = jpeg;
    // Starts after the two bytes of the start marker and stops at the first FF DA, so the scan
    // data itself stays as encoded.
    for (std::size_t i = 2; i + 1 < wrong_marker.size(); ++i) {
        if (wrong_marker[i] == 0xFF && wrong_marker[i + 1] == 0xDA) {
            wrong_marker[i + 1] = 0xD9;  // EOI where the scan begins
            break;
        }
    }
    const std::vector<BadFile> jpegs = {
        {"jpeg_truncated_header", cut(jpeg, 30), true, "FILE: "},
        {"jpeg_truncated", cut(jpeg, jpeg.size() / 2), true, "FILE: file ends too early"},
        {"jpeg_no_eoi", cut(jpeg, jpeg.size() - 2), true, "FILE: file ends too early"},
        {"jpeg_wrong_marker", wrong_marker, true, "FILE: "},
        {"jpeg_huge", jpeg_test::with_frame_size(jpeg, 65000, 65000), true,
         "FILE: picture too large: 65000 x 65000 pixels"},
        {"stdin_jpeg_truncated", cut(jpeg, jpeg.size() / 3), true, "standard input: file ends too early"},
    };
    files.insert(files.end(), jpegs.begin(), jpegs.end());
    return files;
}

// The ending follows from the case's name, not its bytes: a JPEG case needs "jpeg" in its name to
// get .jpg.
std::string bad_file_name(const BadFile& file) {
    return "bad-" + file.name + (file.name.find("jpeg") != std::string::npos ? ".jpg" : ".png");
}

}  // namespace show_test
