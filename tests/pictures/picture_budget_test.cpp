// The largest pictures: a JPEG's size limits hold for the picture as decoded
// at its DCT scale, so the largest phone photos are read; and one memory
// budget for a picture's decoding, which refuses, from the header and
// before the memory is set aside, a file that would need more and says how
// to shrink it.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <png.h>
#include <zlib.h>

#include "flat_jpeg.h"
#include "jpeg_file.h"
#include "jpeg_maker.h"
#include "png_maker.h"

namespace {

using epd_pictures::JpegDetails;
using epd_pictures::JpegRequest;
using epd_pictures::read_jpeg;
using epd_pictures::RgbaPicture;
using jpeg_test::flat_jpeg;
using jpeg_test::FlatJpeg;
using png_test::encode_png;

// The request epaper_show makes for the glass (twice its 250 x 122) in
// contain fit, near enough: any picture at least 4000 wide decodes at 1/8.
JpegRequest for_the_glass() {
    JpegRequest request;
    request.min_size = [](int, int) { return epd_pictures::JpegSize{500, 244}; };
    return request;
}

bool read_from_stream(const std::vector<std::uint8_t>& bytes, RgbaPicture& picture, std::string* error,
                      const JpegRequest& request, JpegDetails* details) {
    std::FILE* stream = fmemopen(const_cast<std::uint8_t*>(bytes.data()), bytes.size(), "rb");
    if (!stream) return false;
    epd_pictures::FileSource source(stream);
    const bool read = read_jpeg(source, picture, error, request, details);
    std::fclose(stream);
    return read;
}

TEST(LargestPhotos, DecodeAtTheirDctScaleFromMemoryAndFromAStream) {
    // YCbCr (100, 100, 200) is (201, 58, 50) in RGB; grey 90 is (90, 90, 90).
    const struct {
        const char* what;
        FlatJpeg file;
        int red, green, blue;
    } cases[] = {
        {"108 MP, 4:2:0", {12000, 9000, 3, true, false, 0, false, {100, 100, 200, 0}}, 201, 58, 50},
        {"200 MP, 4:2:0", {16320, 12240, 3, true, false, 0, false, {100, 100, 200, 0}}, 201, 58, 50},
        {"108 MP, grey", {12000, 9000, 1, false, false, 0, false, {90, 0, 0, 0}}, 90, 90, 90},
        {"65500 x 4000, every sample kept", {65500, 4000, 3, false, false, 0, false, {100, 100, 200, 0}}, 201, 58, 50},
    };
    for (const auto& c : cases) {
        const std::vector<std::uint8_t> file = flat_jpeg(c.file);
        for (const bool streamed : {false, true}) {
            RgbaPicture picture;
            std::string error;
            JpegDetails details;
            const bool read = streamed ? read_from_stream(file, picture, &error, for_the_glass(), &details)
                                       : read_jpeg(file, picture, &error, for_the_glass(), &details);
            ASSERT_TRUE(read) << c.what << ": " << error;
            EXPECT_EQ(details.scale_denominator, 8) << c.what;
            EXPECT_EQ(details.stored_width, c.file.width) << c.what;
            EXPECT_EQ(picture.width, (c.file.width + 7) / 8) << c.what;
            EXPECT_EQ(picture.height, (c.file.height + 7) / 8) << c.what;
            std::size_t off = 0;
            for (std::size_t i = 0; i < picture.rgba.size(); i += 4) {
                if (std::abs(picture.rgba[i] - c.red) > 2 || std::abs(picture.rgba[i + 1] - c.green) > 2 ||
                    std::abs(picture.rgba[i + 2] - c.blue) > 2 || picture.rgba[i + 3] != 255)
                    ++off;
            }
            EXPECT_EQ(off, 0u) << c.what << ": pixels not of the file's colour";
            EXPECT_EQ(details.warning, "") << c.what;
        }
    }
}

TEST(LargestPhotos, TheLimitsHoldForThePictureAsDecoded) {
    const std::vector<std::uint8_t> small = flat_jpeg({64, 48, 3});
    const struct {
        const char* what;
        std::vector<std::uint8_t> file;
        bool for_the_glass;
        std::string reason;  // how it begins
    } cases[] = {
        {"65500 x 65500 at 1/8 is 8188 x 8188", jpeg_test::with_frame_size(small, 65500, 65500), true,
         "picture too large: 65500 x 65500 pixels, 8188 x 8188 at 1/8 (at most 16384 on a side and 64000000 "
         "pixels as decoded)"},
        {"12000 x 9000 at full size", jpeg_test::with_frame_size(small, 12000, 9000), false,
         "picture too large: 12000 x 9000 pixels (at most 16384 on a side and 64000000 pixels)"},
        {"more than libjpeg takes", jpeg_test::with_frame_size(small, 65535, 100), true,
         "Maximum supported image dimension is 65500 pixels"},
    };
    for (const auto& c : cases) {
        RgbaPicture picture;
        std::string error;
        EXPECT_FALSE(read_jpeg(c.file, picture, &error, c.for_the_glass ? for_the_glass() : JpegRequest{})) << c.what;
        EXPECT_EQ(error, c.reason) << c.what;
    }
}

// The most memory a refusal costs: the refusal comes from the header,
// before the coefficients or the picture are allocated.
TEST(MemoryBudget, AJpegThatNeedsMoreIsRefusedFromItsHeaderWithTheWayToShrinkIt) {
    const struct {
        const char* what;
        FlatJpeg file;
        bool for_the_glass;
        std::string reason;
    } cases[] = {
        // 4 components of 2000 x 500 blocks, 128 bytes each, and 2000 x 500 RGBA pixels.
        {"16000 x 4000 progressive CMYK of 190 scans", {16000, 4000, 4, false, true, 190}, true,
         "picture needs too much memory: 493 MiB to decode (at most 128 MiB); save it as a baseline JPEG or "
         "shrink it to at most 16 megapixels"},
        // 2000 x 500 luma blocks and 1000 x 250 of each chroma.
        {"16000 x 4000 progressive", {16000, 4000, 3, true, true}, true,
         "picture needs too much memory: 187 MiB to decode (at most 128 MiB); save it as a baseline JPEG or "
         "shrink it to at most 43 megapixels"},
        {"16000 x 4000 CMYK, a scan for each ink", {16000, 4000, 4, false, false, 0, true}, true,
         "picture needs too much memory: 493 MiB to decode (at most 128 MiB); save it as a baseline JPEG or "
         "shrink it to at most 16 megapixels"},
        {"6000 x 6000 at full size", {6000, 6000, 3}, false,
         "picture needs too much memory: 138 MiB to decode (at most 128 MiB); shrink it to at most 33 megapixels"},
    };
    for (const auto& c : cases) {
        const std::vector<std::uint8_t> file = flat_jpeg(c.file);
        RgbaPicture picture;
        std::string error;
        testing::internal::CaptureStderr();
        EXPECT_FALSE(read_jpeg(file, picture, &error, c.for_the_glass ? for_the_glass() : JpegRequest{})) << c.what;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << c.what;
        EXPECT_EQ(error, c.reason) << c.what;
    }
}

// Just within the budget is read: the same kinds of file a little smaller,
// the baseline ones at their full size, and a larger budget takes more.
TEST(MemoryBudget, AJpegWithinItIsRead) {
    const struct {
        const char* what;
        FlatJpeg file;
        std::uint64_t budget;
    } cases[] = {
        {"16000 x 4000 baseline CMYK", {16000, 4000, 4}, epd_pictures::kPictureMemoryBudget},
        {"16000 x 4000 baseline", {16000, 4000, 3}, epd_pictures::kPictureMemoryBudget},
        {"4000 x 4000 progressive CMYK of 190 scans", {4000, 4000, 4, false, true, 190}, epd_pictures::kPictureMemoryBudget},
        {"10000 x 4000 progressive", {10000, 4000, 3, true, true}, epd_pictures::kPictureMemoryBudget},
        {"16000 x 4000 progressive, a budget of 200 MiB", {16000, 4000, 3, true, true}, std::uint64_t{200} << 20},
    };
    for (const auto& c : cases) {
        JpegRequest request = for_the_glass();
        request.limits.memory_budget = c.budget;
        RgbaPicture picture;
        std::string error;
        EXPECT_TRUE(read_jpeg(flat_jpeg(c.file), picture, &error, request)) << c.what << ": " << error;
        EXPECT_EQ(picture.width, c.file.width / 8) << c.what;
    }
}

// Only a picture decoded whole needs the budget: read_png's, and an
// interlaced one's in read_png_rows; other rows go through a few at a time.
TEST(MemoryBudget, APngDecodedWholeIsHeldToItAndRowsAreNot) {
    RgbaPicture picture{64, 64, std::vector<std::uint8_t>(64 * 64 * 4, 200)};
    const std::vector<std::uint8_t> plain = encode_png(picture, {"rgb8", PNG_COLOR_TYPE_RGB, 8, false, false});
    const std::vector<std::uint8_t> interlaced = encode_png(picture, {"rgb8_interlaced", PNG_COLOR_TYPE_RGB, 8, true, false});
    struct Sink : epd_pictures::PngRowSink {
        void begin(int, int) override {}
        void rows(int, int, const std::uint8_t*) override {}
    } sink;
    epd_pictures::PngLimits limits;
    limits.memory_budget = 64 * 64 * 4 - 1;
    std::string error;
    EXPECT_TRUE(epd_pictures::read_png_rows(plain, sink, &error, limits)) << error;
    EXPECT_FALSE(epd_pictures::read_png_rows(interlaced, sink, &error, limits));
    EXPECT_EQ(error, "picture needs too much memory: 1 MiB to decode (at most 1 MiB); save it without interlacing "
                     "or shrink it to under 1 megapixel");
    EXPECT_FALSE(epd_pictures::read_png(plain, picture, &error, limits));
    EXPECT_EQ(error, "picture needs too much memory: 1 MiB to decode (at most 1 MiB); shrink it to under 1 megapixel");
    limits.memory_budget = 64 * 64 * 4;
    EXPECT_TRUE(epd_pictures::read_png_rows(interlaced, sink, &error, limits)) << error;
    EXPECT_TRUE(epd_pictures::read_png(plain, picture, &error, limits)) << error;

    // 16000 x 4000 interlaced, refused from its header at the default budget.
    std::vector<std::uint8_t> large = interlaced;
    const auto put = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) large[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
    };
    put(16, 16000), put(20, 4000), put(29, static_cast<std::uint32_t>(crc32(0, large.data() + 12, 17)));
    EXPECT_FALSE(epd_pictures::read_png_rows(large, sink, &error));
    EXPECT_EQ(error, "picture needs too much memory: 245 MiB to decode (at most 128 MiB); save it without "
                     "interlacing or shrink it to at most 33 megapixels");
}

}  // namespace
