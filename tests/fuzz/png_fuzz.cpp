// Fuzz target: read_png from bytes in memory, the reader every picture of
// the project goes through (the tests' glasses and sheets, the tools).
//
// Any bytes either give a picture within the limits, of width x height RGBA
// pixels, or fail with a reason and leave the picture as it was. The same
// bytes read from a stream (as a file is read, no further than soon after
// the last row) give the same picture or the same reason.
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>

#include "fuzz_check.h"
#include "png_file.h"

namespace {

void require(bool condition, const char* what) { fuzz_check::require(condition, "png_fuzz", what); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Small limits, so that a header that promises a large picture costs little.
    epd_pictures::PngLimits limits;
    limits.max_side = 2048;
    limits.max_pixels = 1u << 20;

    epd_pictures::RgbaPicture picture;
    picture.width = 3;  // a picture that a failed read must leave alone
    picture.height = 1;
    picture.rgba.assign(12, 0x5A);
    const epd_pictures::RgbaPicture before = picture;

    std::string error;
    const bool ok = epd_pictures::read_png(std::span<const std::uint8_t>(data, size), picture, &error, limits);
    if (ok) {
        require(picture.width > 0 && picture.height > 0, "a picture without pixels");
        require(static_cast<std::uint32_t>(picture.width) <= limits.max_side &&
                    static_cast<std::uint32_t>(picture.height) <= limits.max_side &&
                    static_cast<std::uint64_t>(picture.width) * static_cast<std::uint64_t>(picture.height) <=
                        limits.max_pixels,
                "a picture beyond the limits");
        require(picture.rgba.size() == static_cast<std::size_t>(picture.width) * picture.height * 4,
                "pixel bytes other than width x height x 4");
    } else {
        require(!error.empty(), "a failure without a reason");
        require(picture.width == before.width && picture.height == before.height && picture.rgba == before.rgba,
                "a failed read changed the picture");
    }

    std::FILE* stream = size > 0 ? fmemopen(const_cast<std::uint8_t*>(data), size, "rb") : nullptr;
    if (!stream) return 0;
    epd_pictures::FileSource source(stream);
    epd_pictures::RgbaPicture streamed = before;
    std::string streamed_error;
    const bool streamed_ok = epd_pictures::read_png(source, streamed, &streamed_error, limits);
    std::fclose(stream);
    require(streamed_ok == ok && streamed_error == error, "a stream refused otherwise than memory");
    require(streamed.width == picture.width && streamed.height == picture.height && streamed.rgba == picture.rgba,
            "a stream giving other pixels than memory");
    return 0;
}
