// The base maps' heading against the word as the generator lays it out whole:
// every letter lies, at its place, in exactly one of the two maps.
#include <gtest/gtest.h>

#include <string>

#include "image_arrays.h"
#include "image_bits.h"
#include "pictures.h"

namespace {

TEST(BaseMapHeading, EachLetterOfTheWholeWordIsInExactlyOneMap) {
    imagegen::Faces faces(EPD_FONT_DIR);
    const imagegen::Heading heading = imagegen::lay_out_heading(faces);
    const std::u32string word = U"KORVALINE";
    ASSERT_EQ(heading.layout.glyphs.size(), word.size());

    imagegen::Bitmap whole(250, 122);
    for (std::size_t i = 0; i < word.size(); ++i) {
        ASSERT_EQ(heading.layout.glyphs[i].code, word[i]);
        imagegen::Bitmap letter(250, 122);
        imagegen::draw_glyph(letter, heading.layout, i, heading.x, heading.baseline);
        imagegen::draw_glyph(whole, heading.layout, i, heading.x, heading.baseline);
        ASSERT_FALSE(letter.empty());
        // The first and fifth letters, K and A, are red; the others black.
        const bool red = i == 0 || i == 4;
        int missing = 0, in_other = 0;
        for (int q = 0; q < 122; ++q) {
            for (int p = 0; p < 250; ++p) {
                if (!letter.ink(p, q)) continue;
                missing += !ink_at(red ? gImage_basemap1 : gImage_basemap0, 16, p, q);
                in_other += ink_at(red ? gImage_basemap0 : gImage_basemap1, 16, p, q);
            }
        }
        EXPECT_EQ(missing, 0) << "letter " << i << ": pixels missing from its map";
        EXPECT_EQ(in_other, 0) << "letter " << i << ": pixels also in the other map";
    }
    // Above the frame (line 25) the maps hold the word and nothing else.
    int extra = 0;
    for (int q = 0; q < 25; ++q) {
        for (int p = 0; p < 250; ++p) {
            extra += !whole.ink(p, q) && (ink_at(gImage_basemap0, 16, p, q) || ink_at(gImage_basemap1, 16, p, q));
        }
    }
    EXPECT_EQ(extra, 0) << "heading pixels that are not the word's";
}

}  // namespace
