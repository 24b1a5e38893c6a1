// The committed image arrays against the layouts and rules the demo relies on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <vector>

#include "image_arrays.h"
#include "image_bits.h"

namespace {

// Compares the committed image arrays, bit by bit, with fixed sample rows and with rules on where
// ink may lie. An image is stored one glass column per row, and the bits along a row are the
// lines, highest bit first, with a cleared bit as ink. The tests read single pixels through ink_at
// or gather a shape's extent in an InkBox, then check size, position and distinctness. The stored
// rows pin that layout down to the byte, while the other tests hold for a redrawn picture too, as
// long as it keeps to its place.
constexpr int kFrameColumns = 250, kFrameLines = 122, kFrameRowBytes = 16;
constexpr int kWindowColumns = 32, kWindowLines = 64, kWindowRowBytes = 8, kWindowBytes = 256;

// One expected row: `row` counts stored rows of `row_bytes` bytes, so row 15 of an 8-byte-wide
// image starts at byte 120.
struct StoredRow {
    const char* name;
    const std::uint8_t* image;
    int row_bytes;
    int row;
    std::vector<std::uint8_t> bytes;
};

TEST(ImageArrays, StoredRowsAreByteForByteTheFixedOnes) {
    const StoredRow rows[] = {
        {"Num digit 0", Num, 8, 16, {0xFF, 0xCF, 0xFF, 0xFF, 0xFF, 0xFF, 0xF9, 0xFF}},
        {"Num digit 1", Num + kWindowBytes, 8, 16, {0xFF, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x03, 0xFF}},
        {"gImage_numdot", gImage_numdot, 8, 15, {0xFF, 0xFF, 0xFF, 0x00, 0xFF, 0xFE, 0x01, 0xFF}},
        {"gImage_num1", gImage_num1, 4, 16, {0xFF, 0x00, 0x00, 0x07}},
        {"gImage_basemap0",
         gImage_basemap0,
         16,
         127,
         {0xFF, 0xFF, 0xFF, 0xBF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0xFF}},
    };
    for (const StoredRow& r : rows) {
        const std::uint8_t* begin = r.image + r.row * r.row_bytes;
        EXPECT_EQ(std::vector<std::uint8_t>(begin, begin + r.row_bytes), r.bytes) << r.name << ", stored row " << r.row;
    }
}

TEST(ImageArrays, NumHoldsExactlyTenDistinctCentredDigits) {
    // A missing or additional digit block stops the build, so the loops below can index ten blocks
    // without a run-time size check.
    static_assert(sizeof(Num) == 10 * kWindowBytes);
    for (int d = 0; d < 10; ++d) {
        const std::uint8_t* digit = Num + kWindowBytes * d;
        const InkBox box = ink_box(digit, kWindowRowBytes, kWindowColumns, kWindowLines);
        ASSERT_FALSE(box.empty()) << "digit " << d;
        // About 27 columns by 45 lines, centred in the 32 x 64 cell: a block
        // that held part of a neighbour or sat off its cell fails here.
        EXPECT_GE(box.right - box.left + 1, 20) << "digit " << d;
        EXPECT_LE(box.right - box.left + 1, 30) << "digit " << d;
        EXPECT_NEAR(box.bottom - box.top + 1, 44, 2) << "digit " << d;
        // Comparing the sum of both edges with 31 keeps the test in whole numbers: a difference of
        // 3 means a centre 1.5 columns off.
        EXPECT_LE(std::abs((box.left + box.right) - (kWindowColumns - 1)), 3) << "digit " << d;
        EXPECT_LE(std::abs((box.top + box.bottom) - (kWindowLines - 1)), 2) << "digit " << d;
        // Comparing with earlier digits only covers each pair once.
        for (int e = 0; e < d; ++e) {
            EXPECT_NE(std::memcmp(digit, Num + kWindowBytes * e, kWindowBytes), 0) << "digits " << e << " and " << d;
        }
    }
}

TEST(ImageArrays, SmallDigitsAreNineDistinctDigitsBetweenLines8And29) {
    const std::uint8_t* digits[] = {gImage_num1, gImage_num2, gImage_num3, gImage_num4, gImage_num5,
                                    gImage_num6, gImage_num7, gImage_num8, gImage_num9};
    for (int i = 0; i < 9; ++i) {
        const InkBox box = ink_box(digits[i], 4, 32, 32);
        ASSERT_FALSE(box.empty()) << "small digit " << i + 1;
        EXPECT_GE(box.top, 8) << "small digit " << i + 1;
        EXPECT_LE(box.bottom, 29) << "small digit " << i + 1;
        EXPECT_NEAR(box.bottom - box.top + 1, 21, 1) << "small digit " << i + 1;
        // 128 bytes is a whole small digit, 32 rows of 4 bytes.
        for (int j = 0; j < i; ++j) EXPECT_NE(std::memcmp(digits[i], digits[j], 128), 0) << j + 1 << " and " << i + 1;
    }
}

TEST(ImageArrays, WhiteIsBlankAndTheColonIsOnlyItsTwoDots) {
    EXPECT_TRUE(
        std::all_of(std::begin(gImage_white), std::end(gImage_white), [](std::uint8_t b) { return b == 0xFF; }));

    struct Dot {
        int top, bottom;
    };
    constexpr Dot kDots[] = {{24, 31}, {47, 54}};
    int stray = 0;
    for (int p = 0; p < kWindowColumns; ++p) {
        for (int q = 0; q < kWindowLines; ++q) {
            const bool in_dot = p >= 11 && p <= 19 && std::any_of(std::begin(kDots), std::end(kDots), [q](Dot d) {
                                    return q >= d.top && q <= d.bottom;
                                });
            // Counting first and asserting once after the loops gives one failure with a total
            // instead of one per pixel.
            stray += !in_dot && ink_at(gImage_numdot, kWindowRowBytes, p, q);
        }
    }
    EXPECT_EQ(stray, 0) << "ink outside the two dots";
    // Each dot fills its box out to every edge: 9 columns by 8 lines.
    for (const Dot& dot : kDots) {
        // A fresh box per dot keeps the extents apart; one shared box would span both dots and the
        // gap between them.
        InkBox box;
        for (int p = 0; p < kWindowColumns; ++p) {
            for (int q = dot.top; q <= dot.bottom; ++q) {
                if (ink_at(gImage_numdot, kWindowRowBytes, p, q)) box.add(p, q);
            }
        }
        EXPECT_EQ(box.left, 11);
        EXPECT_EQ(box.right, 19);
        EXPECT_EQ(box.top, dot.top);
        EXPECT_EQ(box.bottom, dot.bottom);
    }
}

TEST(ImageArrays, BaseMapsShareNoInkKeepTheirPaddingSetAndLeaveTheCounterAlone) {
    int shared = 0, under_counter = 0, padding_cleared = 0;
    for (int p = 0; p < kFrameColumns; ++p) {
        // 122 lines fill 15 bytes and two bits of the sixteenth, so the low six bits (0x3F) of
        // byte 15 lie outside the picture and must stay set, which is white.
        padding_cleared += (gImage_basemap0[p * kFrameRowBytes + 15] & 0x3F) != 0x3F;
        padding_cleared += (gImage_basemap1[p * kFrameRowBytes + 15] & 0x3F) != 0x3F;
        for (int q = 0; q < kFrameLines; ++q) {
            const bool black = ink_at(gImage_basemap0, kFrameRowBytes, p, q);
            const bool red = ink_at(gImage_basemap1, kFrameRowBytes, p, q);
            shared += black && red;
            // The counter's windows cover glass columns 41..218, lines 34..97.
            under_counter += (black || red) && p >= 41 && p <= 218 && q >= 34 && q <= 97;
        }
    }
    EXPECT_EQ(shared, 0) << "pixels inked in both base maps";
    EXPECT_EQ(under_counter, 0) << "base-map pixels under the counter's windows";
    EXPECT_EQ(padding_cleared, 0) << "stored rows with a padding bit cleared";
}

}  // namespace
