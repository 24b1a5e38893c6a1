// The JPEG reader: every kind of file comes back as the picture it holds,
// from memory and from a stream alike, turned upright by its EXIF
// orientation and decoded at the DCT scale asked for; bad files are refused
// with a reason and nothing on the terminal.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "jpeg_file.h"
#include "jpeg_maker.h"

namespace {

using epd_pictures::JpegDetails;
using epd_pictures::JpegRequest;
using epd_pictures::read_jpeg;
using epd_pictures::RgbaPicture;
using jpeg_test::encode_jpeg;
using jpeg_test::JpegKind;
using jpeg_test::JpegOptions;

// The channels are ints so that near can take signed differences and grey can sum weighted
// products without wrapping at 255; quadrants narrows them back to bytes.
struct Rgb {
    int r, g, b;
};

// Four flat quadrants (JPEG keeps flat areas nearly exact): red, green, blue
// on top, light grey and black below.
RgbaPicture quadrants(int width, int height) {
    // The pixel vector starts empty and grows in the loops' order, row after row from the top.
    // That order is the layout pixel indexes, so the y loop has to stay the outer one.
    RgbaPicture picture{width, height, {}};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const bool left = x < width / 2, top = y < height / 2;
            const Rgb c = top ? (left ? Rgb{220, 30, 30} : Rgb{30, 200, 40}) : (left ? Rgb{200, 200, 200} : Rgb{10, 10, 10});
            picture.rgba.insert(picture.rgba.end(),
                                {static_cast<std::uint8_t>(c.r), static_cast<std::uint8_t>(c.g),
                                 static_cast<std::uint8_t>(c.b), 255});
        }
    }
    return picture;
}

// Rows follow each other without padding, four bytes a pixel: (27, 4) in a picture 32 wide is at
// byte 4 * (4 * 32 + 27) = 620. Nothing checks the bounds, and the pointer lasts only until the
// picture's vector is resized or replaced.
const std::uint8_t* pixel(const RgbaPicture& p, int x, int y) {
    return p.rgba.data() + 4 * (static_cast<std::size_t>(y) * p.width + x);
}

// read_jpeg on `bytes` read from a stream, as a file is read.
bool read_jpeg_stream(const std::vector<std::uint8_t>& bytes, RgbaPicture& picture, std::string* error,
                      const JpegRequest& request = {}, JpegDetails* details = nullptr) {
    // fmemopen wants a non-const buffer, but mode "rb" never writes to it, so the const_cast
    // leaves the bytes as they are. The stream reads straight from the vector, which must outlive
    // the fclose below.
    std::FILE* stream = fmemopen(const_cast<std::uint8_t*>(bytes.data()), bytes.size(), "rb");
    // An ASSERT macro returns without a value and so won't compile in a function returning bool;
    // the failure is recorded here and the next line leaves by hand.
    EXPECT_NE(stream, nullptr);
    if (!stream) return false;
    epd_pictures::FileSource source(stream);
    const bool read = read_jpeg(source, picture, error, request, details);
    std::fclose(stream);
    return read;
}

// The tolerance applies to each colour channel and is inclusive, as JPEG is lossy; alpha has to be
// exactly 255, so a picture that comes back with any transparency fails at once.
bool near(const std::uint8_t* got, Rgb want, int tolerance) {
    return std::abs(got[0] - want.r) <= tolerance && std::abs(got[1] - want.g) <= tolerance &&
           std::abs(got[2] - want.b) <= tolerance && got[3] == 255;
}

}  // namespace

namespace jpeg_test {
// GoogleTest finds PrintTo by argument-dependent lookup, so it has to stand in the namespace of
// JpegKind. That is why the unnamed namespace is closed before it and opened again after.
void PrintTo(JpegKind kind, std::ostream* os) { *os << kind_name(kind); }
}  // namespace jpeg_test

namespace {

// The fixture holds no state; it only carries the JpegKind that each instance of the test fetches
// with GetParam.
class EveryKind : public testing::TestWithParam<JpegKind> {};

// Each kind is encoded with and without chroma subsampling and read twice. The two readings must
// agree byte for byte, while the colours are compared with the source only within a tolerance.
TEST_P(EveryKind, ReadsAsTheRgbaItHolds) {
    const JpegKind kind = GetParam();
    for (const bool subsample : {false, true}) {
        const std::vector<std::uint8_t> file = encode_jpeg(quadrants(32, 24), {kind, 95, 0, false, subsample});
        ASSERT_FALSE(file.empty());
        RgbaPicture picture;
        std::string error;
        JpegDetails details;
        ASSERT_TRUE(read_jpeg(file, picture, &error, {}, &details)) << error;
        RgbaPicture streamed;
        ASSERT_TRUE(read_jpeg_stream(file, streamed, &error)) << error;
        EXPECT_TRUE(streamed.rgba == picture.rgba) << "from a stream";
        ASSERT_EQ(picture.width, 32);
        ASSERT_EQ(picture.height, 24);
        // The default request asks for no smaller size and the file was made with orientation 0,
        // so the details have to report full scale and the upright orientation 1.
        EXPECT_EQ(details.scale_denominator, 1);
        EXPECT_EQ(details.orientation, 1);
        EXPECT_EQ(details.warning, "");
        const auto grey = [](Rgb c) {
            // The luma weights add up to 1000 and the 500 rounds to nearest: red (220, 30, 30)
            // gives (65780 + 17610 + 3420 + 500) / 1000 = 87.
            const int v = (c.r * 299 + c.g * 587 + c.b * 114 + 500) / 1000;
            return Rgb{v, v, v};
        };
        // A grey file has lost its colours, so only their luma can be expected back; the other
        // kinds, CMYK and YCCK included, must return the RGB that went in.
        const auto want = [&](Rgb c) { return kind == JpegKind::Grey ? grey(c) : c; };
        // Well inside each quadrant, away from the blocks that straddle an edge.
        EXPECT_TRUE(near(pixel(picture, 4, 4), want({220, 30, 30}), 12)) << subsample;
        EXPECT_TRUE(near(pixel(picture, 27, 4), want({30, 200, 40}), 12)) << subsample;
        EXPECT_TRUE(near(pixel(picture, 4, 19), want({200, 200, 200}), 12)) << subsample;
        EXPECT_TRUE(near(pixel(picture, 27, 19), want({10, 10, 10}), 12)) << subsample;
    }
}

// The last argument names each instance after its kind. GoogleTest needs these names to be unique
// and made of letters, digits and underscores, so kind_name must keep to that for any kind added
// here.
INSTANTIATE_TEST_SUITE_P(Jpeg, EveryKind,
                         testing::Values(JpegKind::Baseline, JpegKind::Progressive, JpegKind::Grey, JpegKind::Cmyk,
                                         JpegKind::Ycck),
                         [](const testing::TestParamInfo<JpegKind>& info) { return jpeg_test::kind_name(info.param); });

// A stored 24 x 16 picture, white but for a red block at its top-left corner
// and a black one at its top-right: where both land names the turn.
enum Corner { TopLeft, TopRight, BottomLeft, BottomRight };
// Where the red and black blocks should land in the upright picture, and whether its width and
// height have changed places.
struct OrientationCase {
    int orientation;
    Corner red, black;
    bool transposed;
};

// Samples one point two pixels in from each corner; for 24 x 16 these are (2, 2), (21, 2), (2, 13)
// and (21, 13). The index of the first match is cast to Corner, so the points must stay in the
// order of the enumerators.
Corner corner_of(const RgbaPicture& p, Rgb colour) {
    const int m = 2;
    const std::pair<int, int> at[] = {{m, m}, {p.width - 1 - m, m}, {m, p.height - 1 - m},
                                      {p.width - 1 - m, p.height - 1 - m}};
    for (int c = 0; c < 4; ++c) {
        if (near(pixel(p, at[c].first, at[c].second), colour, 40)) return static_cast<Corner>(c);
    }
    return static_cast<Corner>(-1);
}

TEST(JpegFile, EachExifOrientationTurnsThePictureUpright) {
    // Every byte starts at 255, which is opaque white. The loops below clear colour channels only,
    // because near also demands an alpha of 255.
    RgbaPicture stored{24, 16, std::vector<std::uint8_t>(24 * 16 * 4, 255)};
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            // Both blocks are 8 x 8 and start at multiples of 8, so without subsampling each fills
            // a whole DCT block and stays flat. Clearing green and blue leaves red.
            std::uint8_t* red = stored.rgba.data() + 4 * (y * 24 + x);
            red[1] = red[2] = 0;
            std::uint8_t* black = stored.rgba.data() + 4 * (y * 24 + 16 + x);
            black[0] = black[1] = black[2] = 0;
        }
    }
    // No two rows share the same red and black pair, so the two corners tell all eight turns
    // apart. Orientation 6, a quarter turn clockwise, takes the red from top left to top right and
    // the black from top right to bottom right, and makes 24 x 16 into 16 x 24.
    const OrientationCase cases[] = {
        {1, TopLeft, TopRight, false},    {2, TopRight, TopLeft, false},      {3, BottomRight, BottomLeft, false},
        {4, BottomLeft, BottomRight, false}, {5, TopLeft, BottomLeft, true}, {6, TopRight, BottomRight, true},
        {7, BottomRight, TopRight, true}, {8, BottomLeft, TopLeft, true},
    };
    for (const OrientationCase& c : cases) {
        // Odd orientations are written little-endian and even ones big-endian, so both byte orders
        // are covered in one pass over the table.
        const bool big_endian = c.orientation % 2 == 0;
        RgbaPicture picture;
        JpegDetails details;
        ASSERT_TRUE(read_jpeg(encode_jpeg(stored, {JpegKind::Baseline, 95, c.orientation, big_endian}), picture,
                              nullptr, {}, &details));
        // The details keep the value found in the file, even though the picture handed back has
        // already been turned.
        EXPECT_EQ(details.orientation, c.orientation);
        EXPECT_EQ(picture.width, c.transposed ? 16 : 24) << c.orientation;
        EXPECT_EQ(picture.height, c.transposed ? 24 : 16) << c.orientation;
        EXPECT_EQ(corner_of(picture, {255, 0, 0}), c.red) << "orientation " << c.orientation;
        EXPECT_EQ(corner_of(picture, {0, 0, 0}), c.black) << "orientation " << c.orientation;
    }
}

TEST(JpegFile, ExifOrientationIsReadWithBoundsAndOtherwiseOne) {
    // The undamaged payload says 6, not 1, so a damaged copy whose fault goes unnoticed gives a
    // different answer from the fallback. The two asserts prove that the reader does find real
    // values, without which the loop at the end would prove nothing.
    const std::vector<std::uint8_t> good = jpeg_test::exif_payload(6, false);
    ASSERT_EQ(epd_pictures::exif_orientation(good), 6);
    ASSERT_EQ(epd_pictures::exif_orientation(jpeg_test::exif_payload(8, true)), 8);
    struct Damage {
        const char* what;
        std::vector<std::uint8_t> payload;
    };
    // 0 and 9 lie just outside the valid orientations, 1 to 8.
    std::vector<Damage> cases = {{"empty", {}}, {"value 0", jpeg_test::exif_payload(0, false)},
                                 {"value 9", jpeg_test::exif_payload(9, true)}};
    // Cut anywhere before the orientation's entry ends (6 + 8 + 2 + 2 x 12 bytes).
    for (std::size_t keep = 1; keep < 40; keep += 3)
        cases.push_back({"cut", std::vector<std::uint8_t>(good.begin(), good.begin() + static_cast<long>(keep))});
    // Each call damages a fresh copy of the good payload in one byte, so every case tests one
    // check by itself.
    const auto patched = [&](const char* what, std::size_t at, std::uint8_t value) {
        std::vector<std::uint8_t> p = good;
        p[at] = value;
        cases.push_back({what, p});
    };
    // Offsets count from the start of the payload: the Exif signature fills bytes 0 to 5, the byte
    // order is at 6, the number 42 at 8, the directory's offset at 10, its entry count at 14, and
    // 12-byte entries follow from 16. The payload is little-endian, so each patch hits a field's
    // low byte.
    patched("not Exif", 0, 'e');
    patched("byte order", 6, 'X');
    patched("not 42", 8, 43);
    patched("directory past the end", 10, 0xF0);
    std::vector<std::uint8_t> runs_past = good;
    runs_past[14] = 0x40;      // 64 entries, in a payload of two
    // The orientation's tag is 0x0112, in the second entry. Left alone, it could be found and 6
    // returned before the entries ran out; as 0x0113 it sends the search on past the payload's
    // end.
    runs_past[14 + 2 + 12] = 0x13;  // and the orientation's tag made another
    cases.push_back({"entries past the end", runs_past});
    // Byte 30 is the type field of the second entry: 3 means SHORT, and 4 makes it a LONG.
    patched("orientation not a SHORT", 14 + 2 + 12 + 2, 4);
    for (const Damage& d : cases) EXPECT_EQ(epd_pictures::exif_orientation(d.payload), 1) << d.what;
}

TEST(JpegFile, DecodesAtTheSmallestDctScaleThatLeavesTheSizeAsked) {
    struct ScaleCase {
        int width, height;  // stored
        int orientation;
        int need_width, need_height;  // upright
        int denominator;
    };
    // The strongest reduction that still covers both sides wins. 2000 x 1000 at 1/8 is exactly 250
    // x 125, so asking for 251 falls back to 1/4; a need of 0 x 0 means full size. With
    // orientation 6 the need is upright: 1/8 gives 125 x 250, too narrow for 250 x 250.
    const ScaleCase cases[] = {
        {2000, 1000, 1, 250, 125, 8},  {2000, 1000, 1, 251, 125, 4}, {2000, 1000, 1, 500, 250, 4},
        {2000, 1000, 1, 501, 10, 2},   {2000, 1000, 1, 1001, 10, 1}, {2000, 1000, 1, 0, 0, 1},
        {2000, 1000, 6, 125, 250, 8},  {2000, 1000, 6, 250, 250, 4}, {100, 60, 1, 13, 8, 8},
    };
    const RgbaPicture big = quadrants(2000, 1000);
    const RgbaPicture small = quadrants(100, 60);
    for (const ScaleCase& c : cases) {
        const std::vector<std::uint8_t> file =
            encode_jpeg(c.width == 2000 ? big : small, {JpegKind::Baseline, 80, c.orientation == 1 ? 0 : c.orientation});
        JpegRequest request;
        // Starting at -1 makes the checks below fail if min_size is never called. The lambda
        // writes to these locals by reference, so they have to live until read_jpeg returns.
        int seen_width = -1, seen_height = -1;
        request.min_size = [&](int w, int h) {
            seen_width = w, seen_height = h;
            return epd_pictures::JpegSize{c.need_width, c.need_height};
        };
        RgbaPicture picture;
        JpegDetails details;
        ASSERT_TRUE(read_jpeg(file, picture, nullptr, request, &details));
        const bool turned = c.orientation >= 5;
        EXPECT_EQ(seen_width, turned ? c.height : c.width) << "the request is asked with the upright size";
        EXPECT_EQ(seen_height, turned ? c.width : c.height);
        EXPECT_EQ(details.scale_denominator, c.denominator) << c.width << " x " << c.height << " for " << c.need_width
                                                            << " x " << c.need_height;
        // Scaled sides round up, as libjpeg's do: 100 x 60 at 1/8 gives (100 + 7) / 8 = 13 by (60
        // + 7) / 8 = 8, which is just the 13 x 8 asked for in the last case.
        const int w = (c.width + c.denominator - 1) / c.denominator, h = (c.height + c.denominator - 1) / c.denominator;
        EXPECT_EQ(picture.width, turned ? h : w);
        EXPECT_EQ(picture.height, turned ? w : h);
        EXPECT_GE(picture.width, c.need_width);
        EXPECT_GE(picture.height, c.need_height);
        // The stored width is the one in the file, neither scaled nor turned.
        EXPECT_EQ(details.stored_width, c.width);
    }
}

// Takes its vector by value, so the caller's file stays whole for the other cases. The length must
// not exceed the size, or resize would pad with zeros instead of cutting.
std::vector<std::uint8_t> cut(std::vector<std::uint8_t> bytes, std::size_t length) {
    bytes.resize(length);
    return bytes;
}

// The offset of the first marker FF `code` after SOI.
std::size_t marker_at(const std::vector<std::uint8_t>& file, std::uint8_t code) {
    // This compares byte pairs and does not step over segments by their lengths. The search starts
    // at 2, so the 0 returned when nothing matches can't be mistaken for an offset.
    for (std::size_t i = 2; i + 1 < file.size(); ++i) {
        if (file[i] == 0xFF && file[i + 1] == code) return i;
    }
    return 0;
}

TEST(JpegFile, BadFilesAreRefusedWithAReasonAndNothingPrinted) {
    for (const JpegKind kind : {JpegKind::Baseline, JpegKind::Progressive}) {
        const std::vector<std::uint8_t> good = encode_jpeg(quadrants(64, 48), {kind, 90});
        const std::size_t sos = marker_at(good, 0xDA);
        ASSERT_GT(sos, 0u);
        std::vector<std::uint8_t> wrong_marker = good;
        // Only the code after the FF is replaced, so the reader still sees a well-formed marker,
        // but one that ends the image before any scan.
        wrong_marker[marker_at(good, 0xDB) + 1] = 0xD9;  // EOI where the quantisation tables begin
        std::vector<std::uint8_t> bad_sof = good;
        // Counted from the marker's FF, a frame header has two marker bytes, two of length, one of
        // precision and two each for height and width, which puts the component count at offset 9.
        // Baseline frames use C0 and progressive ones C2.
        bad_sof[marker_at(good, kind == JpegKind::Baseline ? 0xC0 : 0xC2) + 9] = 7;  // seven components
        const struct {
            std::string what;
            std::vector<std::uint8_t> bytes;
            std::string reason;  // how it begins; empty: any reason
        } cases[] = {
            {"not a JPEG", {'G', 'I', 'F', '8'}, "not a JPEG file"},
            {"cut in the SOI", cut(good, 2), "not a JPEG file"},
            {"cut in the headers", cut(good, 40), ""},
            {"cut before the scan", cut(good, sos), ""},
            {"cut in the entropy data", cut(good, sos + (good.size() - sos) / 2), "file ends too early"},
            {"no EOI", cut(good, good.size() - 2), "file ends too early"},
            {"wrong marker", wrong_marker, ""},
            {"bad frame header", bad_sof, ""},
            {"65000 x 65000", jpeg_test::with_frame_size(good, 65000, 65000),
             "picture too large: 65000 x 65000 pixels (at most 16384 on a side and 64000000 pixels)"},
            {"16385 x 1", jpeg_test::with_frame_size(good, 16385, 1), "picture too large: 16385 x 1 pixels"},
        };
        for (const auto& c : cases) {
            // The picture holds recognisable contents before the call, and both readings use the
            // same object, so the checks at the end show that neither refusal touched it.
            RgbaPicture picture{1, 1, {1, 2, 3, 4}};
            std::string error;
            // libjpeg's default error handler prints to standard error, so both readings run
            // inside the capture. Each capture must be ended by GetCapturedStderr before another
            // can begin.
            testing::internal::CaptureStderr();
            const bool read = read_jpeg(c.bytes, picture, &error);
            std::string streamed_error;
            EXPECT_FALSE(read_jpeg_stream(c.bytes, picture, &streamed_error)) << c.what;
            EXPECT_EQ(streamed_error, error) << c.what << ": from a stream";
            const std::string printed = testing::internal::GetCapturedStderr();
            EXPECT_FALSE(read) << c.what;
            EXPECT_FALSE(error.empty()) << c.what;
            EXPECT_EQ(error.find('\n'), std::string::npos) << c.what << ": " << error;
            if (!c.reason.empty()) {
                // rfind with position 0 matches only at the start, so this is a prefix test; the
                // text after the prefix may vary.
                EXPECT_EQ(error.rfind(c.reason, 0), 0u) << c.what << ": " << error;
            }
            EXPECT_EQ(printed, "") << c.what;
            EXPECT_EQ(picture.width, 1) << c.what << ": the picture was changed";
            EXPECT_EQ(picture.rgba, (std::vector<std::uint8_t>{1, 2, 3, 4})) << c.what;
        }
    }
}

TEST(JpegFile, AWarningIsKeptAsOneLineAndThePictureRead) {
    std::vector<std::uint8_t> file = encode_jpeg(quadrants(32, 24));
    const std::size_t sos = marker_at(file, 0xDA);
    // Neither stray byte is FF, so neither can begin a marker: libjpeg skips the two, counts them
    // in its warning and carries on at the scan's DA.
    file.insert(file.begin() + static_cast<long>(sos), {0x00, 0x11});  // two stray bytes before the scan
    RgbaPicture picture;
    JpegDetails details;
    testing::internal::CaptureStderr();
    ASSERT_TRUE(read_jpeg(file, picture, nullptr, {}, &details));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(details.warning, "Corrupt JPEG data: 2 extraneous bytes before marker 0xda");
    EXPECT_EQ(picture.width, 32);
}

// The same file is read under two limits: ten scans are refused at 3 and taken at 10, so the limit
// itself is still allowed.
TEST(JpegFile, AProgressiveFileOfTooManyScansIsRefused) {
    const std::vector<std::uint8_t> file = encode_jpeg(quadrants(32, 24), {JpegKind::Progressive});
    JpegRequest request;
    request.limits.max_scans = 3;  // libjpeg's simple progression writes ten for colour
    RgbaPicture picture;
    std::string error;
    EXPECT_FALSE(read_jpeg(file, picture, &error, request));
    EXPECT_EQ(error, "too many scans (more than 3)");
    request.limits.max_scans = 10;
    EXPECT_TRUE(read_jpeg(file, picture, &error, request)) << error;
}

// From a stream the header is judged before the rest is read: a frame
// that claims too large a picture is refused with the stream's first block
// read, not the megabytes after it; and the stream is read no further than
// its limit.
TEST(JpegFile, AStreamIsRefusedOnItsHeaderAndAtItsLimit) {
    // Only the frame header claims 65000 x 65000; the entropy data is still that of a 32 x 24
    // picture, so the refusal has to come from the header.
    std::vector<std::uint8_t> file = jpeg_test::with_frame_size(encode_jpeg(quadrants(32, 24)), 65000, 65000);
    // The zeros go in before the last two bytes, the EOI marker, and hold no FF, so they add
    // length without adding a marker.
    file.insert(file.end() - 2, std::size_t{4} << 20, 0x00);  // 4 MiB more entropy data
    std::FILE* stream = fmemopen(file.data(), file.size(), "rb");
    ASSERT_NE(stream, nullptr);
    epd_pictures::FileSource source(stream);
    RgbaPicture picture;
    std::string error;
    EXPECT_FALSE(read_jpeg(source, picture, &error));
    EXPECT_EQ(error.rfind("picture too large: 65000 x 65000", 0), 0u) << error;
    // The bound is 3 + 65536 = 65539 bytes, against a file of more than 4 MiB, so a reader that
    // took in the whole stream before judging the header would fail here.
    EXPECT_LE(source.taken(), 3u + 64 * 1024) << "bytes read of " << file.size();  // the signature, one block
    std::fclose(stream);

    const std::vector<std::uint8_t> good = encode_jpeg(quadrants(32, 24));
    // The limits lie on either side of the boundary: one byte short of the file is refused, and
    // exactly its length is enough.
    for (const std::size_t limit : {good.size() - 1, good.size()}) {
        std::FILE* limited = fmemopen(const_cast<std::uint8_t*>(good.data()), good.size(), "rb");
        ASSERT_NE(limited, nullptr);
        epd_pictures::FileSource within(limited, {}, limit);
        const bool read = read_jpeg(within, picture, &error);
        std::fclose(limited);
        EXPECT_EQ(read, limit == good.size()) << error;
        if (!read) {
            // The expected text comes from the library's own function, so the wording can change
            // there without breaking this test.
            EXPECT_EQ(error, epd_pictures::too_long_reason(limit));
        }
    }
}

}  // namespace
