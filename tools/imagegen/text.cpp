/*
 * Sets a line of text with FreeType and stamps it into a bitmap. Layout walks the characters with
 * a pen in 1/64 pixel, keeps a one-bit copy of each glyph, then measures the ink bounds. Drawing
 * needs only that layout and adds the caller's pen start to each glyph's offset. Size and
 * transform are state of the FreeType face, so each layout sets both before loading glyphs.
 */
#include "text.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <stdexcept>

namespace imagegen {

struct Face::Impl {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
};

Face::Face(const std::string& path) : impl_(std::make_unique<Impl>()) {
    if (FT_Init_FreeType(&impl_->library) != 0) throw std::runtime_error("FreeType does not start");
    if (FT_New_Face(impl_->library, path.c_str(), 0, &impl_->face) != 0) {
        // The destructor does not run when the constructor throws, so the library is released
        // here.
        FT_Done_FreeType(impl_->library);
        throw std::runtime_error("cannot open the face " + path);
    }
}

Face::~Face() {
    // The face goes first because it belongs to the library.
    FT_Done_Face(impl_->face);
    FT_Done_FreeType(impl_->library);
}

TextLayout Face::lay_out(std::u32string_view text, const TextStyle& style) {
    FT_Face face = impl_->face;
    if (FT_Set_Pixel_Sizes(face, static_cast<FT_UInt>(style.x_ppem), static_cast<FT_UInt>(style.y_ppem)) != 0) {
        throw std::runtime_error("cannot set the size");
    }
    FT_Vector shift{style.x_shift, style.y_shift};
    FT_Set_Transform(face, nullptr, &shift);
    TextLayout layout;
    long pen = 0;  // 26.6
    FT_UInt previous = 0;
    for (const char32_t code : text) {
        const FT_UInt index = FT_Get_Char_Index(face, code);
        if (index == 0) throw std::runtime_error("the face has no glyph for a character of the text");
        // Index 0 can mean "no glyph yet" because a missing glyph has already thrown.
        if (previous != 0 && FT_HAS_KERNING(face)) {
            FT_Vector kern{};
            FT_Get_Kerning(face, previous, index, FT_KERNING_DEFAULT, &kern);
            pen += kern.x;
        }
        if (FT_Load_Glyph(face, index, FT_LOAD_TARGET_NORMAL) != 0 ||
            FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0) {
            throw std::runtime_error("cannot render a glyph");
        }
        const FT_Bitmap& rendered = face->glyph->bitmap;
        PlacedGlyph glyph{code, Bitmap(static_cast<int>(rendered.width), static_cast<int>(rendered.rows)), 0, 0};
        for (unsigned row = 0; row < rendered.rows; ++row) {
            // The row is made signed because pitch is negative for bitmaps stored bottom up.
            const unsigned char* line = rendered.buffer + static_cast<long>(row) * rendered.pitch;
            for (unsigned col = 0; col < rendered.width; ++col) {
                glyph.ink.set(static_cast<int>(col), static_cast<int>(row), line[col] >= style.threshold);
            }
        }
        // Rounds to the nearest pixel: a pen at 100 (1.56 pixels) gives 2. The pen itself keeps
        // its fraction, so rounding errors do not add up.
        glyph.x = static_cast<int>((pen + 32) >> 6) + face->glyph->bitmap_left;
        // FreeType measures bitmap_top upward from the baseline, while picture lines count
        // downward.
        glyph.y = -face->glyph->bitmap_top;
        pen += face->glyph->advance.x + style.tracking * 64;
        previous = index;
        layout.glyphs.push_back(std::move(glyph));
    }
    // Starts inside out so that the first inked glyph replaces all four bounds; with no ink it
    // stays so and becomes a default Box below.
    Box box{1 << 20, 1 << 20, -(1 << 20), -(1 << 20)};
    for (const PlacedGlyph& glyph : layout.glyphs) {
        const Box b = ink_box(glyph.ink);
        if (b.empty()) continue;
        box.left = std::min(box.left, glyph.x + b.left);
        box.top = std::min(box.top, glyph.y + b.top);
        box.right = std::max(box.right, glyph.x + b.right);
        box.bottom = std::max(box.bottom, glyph.y + b.bottom);
    }
    layout.box = box.right < box.left ? Box{} : box;
    return layout;
}

void draw_glyph(Bitmap& bitmap, const TextLayout& layout, std::size_t index, int x, int baseline) {
    const PlacedGlyph& glyph = layout.glyphs.at(index);
    stamp(bitmap, glyph.ink, x + glyph.x, baseline + glyph.y);
}

void draw(Bitmap& bitmap, const TextLayout& layout, int x, int baseline) {
    for (std::size_t i = 0; i < layout.glyphs.size(); ++i) draw_glyph(bitmap, layout, i, x, baseline);
}

}  // namespace imagegen
