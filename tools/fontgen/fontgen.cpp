// fontgen: renders the five fixed-width bitmap fonts from a DejaVu Sans Mono
// face with FreeType and writes them as C++ tables (font8.cpp ... font24.cpp).
//
//   fontgen --font-dir DIR --out-dir DIR
//
// Each glyph is rendered with the face's own hinting in monochrome mode, at a
// vertical size chosen per glyph class (capitals, digits, lower case) so that
// the class lands on its rows of the cell with as few corrections as possible.
// The remaining differences are fitted row by row: the glyph's rows are split
// at its anchor rows (top of ink, x-height, baseline, bottom of ink) and each
// span is stretched or shrunk to its target rows by repeating or dropping the
// rows that change the picture least. Glyphs that still come out badly at the
// smallest sizes are replaced by the hand-drawn pictures of glyph_overrides.cpp.
//
// The output depends only on the face files and this program, so running it
// twice gives the same bytes.

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "fonts.h"
#include "glyph_overrides.h"

namespace {

// Cell geometry and the rows every glyph class must meet (0 is the top row).
struct FontSpec {
    const char* record;  // "Font8"
    const char* file;    // "font8.cpp"
    const char* face;    // face file inside --font-dir
    int width;
    int height;
    int cap_row;
    int digit_row;
    int x_row;
    int baseline_row;
    int descender_row;
    int ascender_row;  // top of b d f h k l and of the i and j dots (free choice)
    int x_ppem;        // horizontal pixels per em
    int ink_columns;   // widest ink; the rest of the cell keeps letters apart
};

constexpr FontSpec kFonts[] = {
    {"Font8", "font8.cpp", "DejaVuSansMono.ttf", 5, 8, 0, 0, 2, 5, 7, 0, 9, 4},
    {"Font12", "font12.cpp", "DejaVuSansMono.ttf", 7, 12, 1, 1, 3, 8, 10, 0, 11, 6},
    {"Font16", "font16.cpp", "DejaVuSansMono-Bold.ttf", 11, 16, 2, 1, 4, 10, 13, 1, 16, 10},
    {"Font20", "font20.cpp", "DejaVuSansMono-Bold.ttf", 14, 20, 2, 1, 5, 13, 17, 1, 21, 13},
    {"Font24", "font24.cpp", "DejaVuSansMono-Bold.ttf", 17, 24, 3, 2, 6, 16, 21, 2, 25, 16},
};

// A monochrome picture, rows top to bottom; `base` is the index of the row that
// sits on the baseline (the lowest row of a capital).
struct Raster {
    int width = 0;
    std::vector<std::vector<bool>> rows;
    int base = 0;
};

struct InkBox {
    int top = 0, bottom = -1, left = 0, right = -1;
    bool empty() const { return bottom < top; }
};

InkBox ink_box(const Raster& r) {
    InkBox box{static_cast<int>(r.rows.size()), -1, r.width, -1};
    for (int y = 0; y < static_cast<int>(r.rows.size()); ++y) {
        for (int x = 0; x < r.width; ++x) {
            if (r.rows[y][x]) {
                box.top = std::min(box.top, y);
                box.bottom = std::max(box.bottom, y);
                box.left = std::min(box.left, x);
                box.right = std::max(box.right, x);
            }
        }
    }
    return box;
}

enum class GlyphClass { Capital, Digit, LowerX, LowerAscender, LowerDescender, LowerJ, Underscore, Other };

GlyphClass class_of(char c) {
    if (c >= 'A' && c <= 'Z') return GlyphClass::Capital;
    if (c >= '0' && c <= '9') return GlyphClass::Digit;
    if (c == '_') return GlyphClass::Underscore;
    if (c == 'j') return GlyphClass::LowerJ;
    if (std::string_view("gpqy").find(c) != std::string_view::npos) return GlyphClass::LowerDescender;
    if (std::string_view("acemnorsuvwxz").find(c) != std::string_view::npos) return GlyphClass::LowerX;
    if (c >= 'a' && c <= 'z') return GlyphClass::LowerAscender;
    return GlyphClass::Other;
}

// ---------------------------------------------------------------- rendering

class Renderer {
  public:
    explicit Renderer(const std::string& face_path) {
        if (FT_Init_FreeType(&library_) != 0) throw std::runtime_error("FreeType did not start");
        if (FT_New_Face(library_, face_path.c_str(), 0, &face_) != 0)
            throw std::runtime_error("cannot open face " + face_path);
    }
    ~Renderer() {
        FT_Done_Face(face_);
        FT_Done_FreeType(library_);
    }
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // Hinted monochrome rendering of `c` at x_ppem x y_ppem pixels per em.
    Raster render(char c, int x_ppem, int y_ppem) const {
        if (FT_Set_Pixel_Sizes(face_, static_cast<FT_UInt>(x_ppem), static_cast<FT_UInt>(y_ppem)) != 0)
            throw std::runtime_error("cannot set the pixel size");
        FT_UInt index = FT_Get_Char_Index(face_, static_cast<FT_ULong>(static_cast<unsigned char>(c)));
        if (FT_Load_Glyph(face_, index, FT_LOAD_TARGET_MONO | FT_LOAD_RENDER) != 0)
            throw std::runtime_error(std::string("cannot render '") + c + "'");
        const FT_GlyphSlot slot = face_->glyph;
        const FT_Bitmap& bitmap = slot->bitmap;
        Raster r;
        r.width = static_cast<int>(bitmap.width);
        r.base = slot->bitmap_top - 1;
        for (unsigned y = 0; y < bitmap.rows; ++y) {
            const unsigned char* row = bitmap.buffer + static_cast<std::ptrdiff_t>(y) * bitmap.pitch;
            std::vector<bool> bits(bitmap.width);
            for (unsigned x = 0; x < bitmap.width; ++x) bits[x] = (row[x / 8] & (0x80 >> (x % 8))) != 0;
            r.rows.push_back(std::move(bits));
        }
        // Blank glyphs still need a baseline row to anchor to.
        if (r.rows.empty()) {
            r.rows.assign(1, std::vector<bool>(1, false));
            r.width = 1;
            r.base = 0;
        }
        return r;
    }

  private:
    FT_Library library_{};
    FT_Face face_{};
};

// ---------------------------------------------------------------- fitting

using Row = std::vector<bool>;

int difference(const Row& a, const Row& b) {
    int d = 0;
    for (std::size_t i = 0; i < a.size(); ++i) d += a[i] != b[i];
    return d;
}

int ink_runs(const Row& row) {
    int runs = 0;
    for (std::size_t i = 0; i < row.size(); ++i) runs += row[i] && (i == 0 || !row[i - 1]);
    return runs;
}

// Resizes the run of rows to `count` rows, one row at a time, dropping (or
// repeating) the row whose loss (or repetition) changes the picture least: a
// row equal to a neighbour, else one that crosses few strokes, nearest the
// middle of the run. `before` and `after` are the picture's rows around the
// run (blank at its edges), so a run cut out of a glyph knows its context.
std::vector<Row> resize_run(std::vector<Row> run, int count, const Row& before, const Row& after) {
    if (count <= 0) return {};
    auto blank = [](const Row& row) { return std::none_of(row.begin(), row.end(), [](bool b) { return b; }); };
    while (static_cast<int>(run.size()) != count) {
        const int n = static_cast<int>(run.size());
        const bool shrink = n > count;
        int best = -1;
        long best_cost = 0;
        for (int i = 0; i < n; ++i) {
            const Row& above = i > 0 ? run[i - 1] : before;
            const Row& below = i + 1 < n ? run[i + 1] : after;
            const int nearest = std::min(difference(run[i], above), difference(run[i], below));
            // An edge of the ink (a row against blank) is where the glyph's
            // outline is, so it stays and is not thickened.
            const bool edge = !blank(run[i]) && (blank(above) || blank(below));
            long cost = 100L * nearest + (edge ? 1000 : 0);
            if (shrink) {
                // Dropping a blank row between two inked ones joins strokes.
                if (blank(run[i]) && !blank(above) && !blank(below)) cost += 10000;
            } else {
                cost += 30L * ink_runs(run[i]);
            }
            cost += std::abs(2 * i - (n - 1));  // prefer the middle
            if (best < 0 || cost < best_cost) {
                best = i;
                best_cost = cost;
            }
        }
        if (shrink) {
            run.erase(run.begin() + best);
        } else {
            run.insert(run.begin() + best, run[best]);
        }
    }
    return run;
}

std::vector<Row> resize_run(std::vector<Row> run, int count) {
    const Row none(run.empty() ? 0 : run[0].size(), false);
    return resize_run(std::move(run), count, none, none);
}

// One span of source rows [from, to] placed on cell rows [dst_from, dst_to].
struct Span {
    int from, to, dst_from, dst_to;
};

// Builds the cell rows of a glyph from its spans; rows outside every span are
// dropped and the cell rows that no span reaches stay blank.
std::vector<Row> place_rows(const Raster& r, const std::vector<Span>& spans, int height) {
    std::vector<Row> cell(height, Row(r.width, false));
    for (const Span& s : spans) {
        if (s.to < s.from) continue;
        const int dst_from = std::max(0, s.dst_from);
        const int dst_to = std::min(height - 1, s.dst_to);
        std::vector<Row> run(r.rows.begin() + s.from, r.rows.begin() + s.to + 1);
        const Row none(r.width, false);
        const Row& before = s.from > 0 ? r.rows[s.from - 1] : none;
        const Row& after = s.to + 1 < static_cast<int>(r.rows.size()) ? r.rows[s.to + 1] : none;
        // Rows pushed beyond the cell are first squeezed into it.
        std::vector<Row> fitted = resize_run(std::move(run), dst_to - dst_from + 1, before, after);
        for (std::size_t k = 0; k < fitted.size(); ++k) {
            Row& target = cell[dst_from + static_cast<int>(k)];
            for (int x = 0; x < r.width; ++x) target[x] = target[x] || fitted[k][x];
        }
    }
    return cell;
}

// Narrows the ink to at most `ink_columns` columns and centres it in `width`.
std::vector<Row> place_columns(const std::vector<Row>& rows, int width, int ink_columns) {
    const int src_width = rows.empty() ? 0 : static_cast<int>(rows[0].size());
    int left = src_width, right = -1;
    for (const Row& row : rows)
        for (int x = 0; x < src_width; ++x)
            if (row[x]) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
    std::vector<Row> out(rows.size(), Row(width, false));
    if (right < left) return out;
    // Columns as rows, so that the same resizing applies.
    std::vector<Row> columns;
    for (int x = left; x <= right; ++x) {
        Row column(rows.size());
        for (std::size_t y = 0; y < rows.size(); ++y) column[y] = rows[y][x];
        columns.push_back(std::move(column));
    }
    if (static_cast<int>(columns.size()) > ink_columns) columns = resize_run(std::move(columns), ink_columns);
    const int offset = (width - static_cast<int>(columns.size())) / 2;
    for (std::size_t x = 0; x < columns.size(); ++x)
        for (std::size_t y = 0; y < rows.size(); ++y) out[y][offset + x] = columns[x][y];
    return out;
}

// ---------------------------------------------------------------- one font

struct ClassSizes {
    int capital = 0, digit = 0, lower = 0;
};

// What one glyph should measure at the chosen size: rows from the baseline
// row up to its top, and rows below the baseline row.
struct Target {
    std::string_view members;
    int rows_above;  // ink rows from the top down to the baseline row
    int rows_below;  // ink rows under the baseline row (descenders)
};

// The vertical pixels per em that needs the fewest row corrections over the
// targets; a row to repeat costs twice a row to drop, because dropping a row
// of a straight stretch is invisible while repeating one rarely is. Ties go
// to the size nearest the face's own proportion.
int fit_ppem(const Renderer& renderer, std::initializer_list<Target> targets, int x_ppem, double nominal) {
    int best = 0;
    long best_cost = -1;
    for (int ppem = 4; ppem <= 64; ++ppem) {
        long cost = 0;
        for (const Target& t : targets)
            for (char c : t.members) {
                const Raster r = renderer.render(c, x_ppem, ppem);
                const InkBox box = ink_box(r);
                const int above = r.base - box.top + 1, below = std::max(0, box.bottom - r.base);
                const int miss_above = t.rows_above - above, miss_below = t.rows_below - below;
                cost += miss_above > 0 ? 2 * miss_above : -miss_above;
                cost += miss_below > 0 ? 2 * miss_below : -miss_below;
            }
        const bool nearer = std::abs(ppem - nominal) < std::abs(best - nominal);
        if (best_cost < 0 || cost < best_cost || (cost == best_cost && nearer)) {
            best = ppem;
            best_cost = cost;
        }
    }
    return best;
}

// The most common height of the ink tops of `members` above their baseline
// row, in rows.
int typical_top(const Renderer& renderer, std::string_view members, int x_ppem, int y_ppem) {
    std::map<int, int> votes;
    for (char c : members) {
        const Raster r = renderer.render(c, x_ppem, y_ppem);
        const InkBox box = ink_box(r);
        if (!box.empty()) ++votes[r.base - box.top];
    }
    int best = 0, best_votes = -1;
    for (const auto& [height, n] : votes)
        if (n > best_votes) {
            best = height;
            best_votes = n;
        }
    return best;
}

using Cell = std::vector<Row>;  // height rows of width columns

class FontBuilder {
  public:
    FontBuilder(const FontSpec& spec, const Renderer& renderer) : spec_(spec), renderer_(renderer) {
        // Heights in the face's units per em (2048): capitals 1493, digits
        // 1549 with overshoot, x-height 1120.
        const int x = spec.x_ppem;
        const int B = spec.baseline_row;
        const int cap_rows = B - spec.cap_row + 1, digit_rows = B - spec.digit_row + 1;
        const int x_rows = B - spec.x_row + 1, descent = spec.descender_row - B;
        sizes_.capital = fit_ppem(renderer, {{"ABCDEFGHIJKLMNOPRSTUVWXYZ", cap_rows, 0}}, x, cap_rows * 2048.0 / 1493);
        sizes_.digit = fit_ppem(renderer, {{"0123456789", digit_rows, 0}}, x, digit_rows * 2048.0 / 1549);
        sizes_.lower =
            fit_ppem(renderer,
                     {{"acemnorsuvwxz", x_rows, 0}, {"gpqy", x_rows, descent}, {"bdhkl", B - spec.ascender_row + 1, 0}},
                     x, x_rows * 2048.0 / 1120);
        lower_x_top_ = typical_top(renderer, "acemnorsuvwxz", x, sizes_.lower);
        lower_ascender_top_ = typical_top(renderer, "bdhkl", x, sizes_.lower);
        cap_top_ = typical_top(renderer, "EFHIKLMNTXZ", x, sizes_.capital);
    }

    const ClassSizes& sizes() const { return sizes_; }

    Cell glyph(char c) const {
        if (c == ' ') return Cell(spec_.height, Row(spec_.width, false));
        if (const auto* picture = find_override(spec_.record, c)) return from_picture(*picture);
        const GlyphClass cls = class_of(c);
        // Punctuation and symbols are sized with the capitals.
        const bool lower = c >= 'a' && c <= 'z';
        const int y_ppem = cls == GlyphClass::Digit ? sizes_.digit : lower ? sizes_.lower : sizes_.capital;
        // A glyph too wide for its ink columns is rendered narrower, so that
        // hinting rather than dropped columns makes it fit; M, W, m and w may
        // take the whole cell, their strokes need it.
        const int ink_columns =
            std::string_view("MWmw").find(c) != std::string_view::npos ? spec_.width : spec_.ink_columns;
        Raster r = renderer_.render(c, spec_.x_ppem, y_ppem);
        for (int x_ppem = spec_.x_ppem - 1; x_ppem >= spec_.x_ppem / 2; --x_ppem) {
            const InkBox box = ink_box(r);
            if (box.right - box.left + 1 <= ink_columns) break;
            r = renderer_.render(c, x_ppem, y_ppem);
        }
        return place_columns(place_rows(r, spans(c, cls, r), spec_.height), spec_.width, ink_columns);
    }

  private:
    Cell from_picture(const GlyphPicture& picture) const {
        Cell cell(spec_.height, Row(spec_.width, false));
        if (static_cast<int>(picture.rows.size()) != spec_.height)
            throw std::runtime_error(std::string("override of '") + picture.character + "' has the wrong height");
        for (int y = 0; y < spec_.height; ++y) {
            const std::string_view row = picture.rows[y];
            if (static_cast<int>(row.size()) != spec_.width)
                throw std::runtime_error(std::string("override of '") + picture.character + "' has the wrong width");
            for (int x = 0; x < spec_.width; ++x) cell[y][x] = row[x] == '#';
        }
        return cell;
    }

    // The source spans of a glyph and the cell rows they go to.
    std::vector<Span> spans(char c, GlyphClass cls, const Raster& r) const {
        const InkBox box = ink_box(r);
        const int top = box.top, bottom = box.bottom, base = r.base;
        const int B = spec_.baseline_row;
        const int below = bottom - base;  // rows under the baseline row
        std::vector<Span> out;
        auto tail = [&](int dst_bottom) {
            if (below > 0) out.push_back({base + 1, bottom, B + 1, dst_bottom});
        };
        switch (cls) {
            case GlyphClass::Capital:
            case GlyphClass::Digit: {
                const int row = cls == GlyphClass::Capital ? spec_.cap_row : spec_.digit_row;
                if (c == 'Q') {
                    out.push_back({top, base, row, B});
                    tail(std::min(spec_.height - 1, B + below));
                } else {
                    // Anything under the baseline row is overshoot of a round bottom.
                    out.push_back({top, bottom, row, B});
                }
                break;
            }
            case GlyphClass::LowerX: out.push_back({top, bottom, spec_.x_row, B}); break;
            case GlyphClass::LowerDescender:
                out.push_back({top, base, spec_.x_row, B});
                tail(spec_.descender_row);
                break;
            case GlyphClass::LowerJ:
            case GlyphClass::LowerAscender: {
                const int x_top = base - lower_x_top_;
                const int body_bottom = cls == GlyphClass::LowerJ ? base : bottom;
                if (top < x_top) {
                    // Ascender: the class's ascender top goes to the ascender row,
                    // shorter ones (t, the dots) keep their place in proportion.
                    const int asc_top = base - lower_ascender_top_;
                    const int asc_rows = x_top - asc_top;
                    const int dst_rows = spec_.x_row - spec_.ascender_row;
                    int dst_top = spec_.ascender_row;
                    if (top > asc_top && asc_rows > 0)
                        dst_top += ((top - asc_top) * dst_rows + asc_rows / 2) / asc_rows;
                    out.push_back({top, x_top - 1, dst_top, spec_.x_row - 1});
                    out.push_back({x_top, body_bottom, spec_.x_row, B});
                } else {
                    out.push_back({top, body_bottom, spec_.x_row, B});
                }
                if (cls == GlyphClass::LowerJ) tail(spec_.descender_row);
                break;
            }
            case GlyphClass::Underscore: {
                const int rows = bottom - top + 1;
                out.push_back({top, bottom, spec_.height - rows, spec_.height - 1});
                break;
            }
            case GlyphClass::Other: {
                // In proportion to the capitals: cap top to cap row, baseline
                // row to baseline row, and 1:1 above and below that.
                const int cap_top = base - cap_top_;
                const int C = spec_.cap_row;
                auto middle = [&](int src) {
                    const int span = base - cap_top;
                    return C + ((src - cap_top) * (B - C) + span / 2) / std::max(1, span);
                };
                if (top < cap_top) out.push_back({top, cap_top - 1, C - (cap_top - top), C - 1});
                const int mid_from = std::max(top, cap_top), mid_to = std::min(bottom, base);
                if (mid_from <= mid_to) out.push_back({mid_from, mid_to, middle(mid_from), middle(mid_to)});
                tail(std::min(spec_.height - 1, B + below));
                break;
            }
        }
        return out;
    }

    const FontSpec& spec_;
    const Renderer& renderer_;
    ClassSizes sizes_;
    int lower_x_top_ = 0;
    int lower_ascender_top_ = 0;
    int cap_top_ = 0;
};

// ---------------------------------------------------------------- output

std::string hex(unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", value);
    return text;
}

std::string describe(char c) {
    std::string s = "// " + hex(static_cast<unsigned char>(c)) + " '" + std::string(1, c) + "'";
    if (c == '\\') s += " backslash";  // keeps the line from ending in a backslash
    return s;
}

std::string write_font(const FontSpec& spec, const FontBuilder& builder, const std::string& command) {
    const int row_bytes = (spec.width + 7) / 8;
    const int glyph_bytes = row_bytes * spec.height;
    std::ostringstream out;
    out << "// Generated by tools/fontgen: " << command << " (face " << spec.face
        << "). Do not edit; rebuild the regenerate_fonts target instead.\n";
    out << "//\n";
    out << "// " << spec.record << ": " << spec.width << " x " << spec.height << " cells, " << row_bytes
        << (row_bytes == 1 ? " byte" : " bytes") << " per row, " << glyph_bytes << " bytes per glyph, codes "
        << kFirstCode << " to " << kLastCode << ".\n";
    out << "// Rows: cap " << spec.cap_row << ", digit " << spec.digit_row << ", x-height " << spec.x_row
        << ", baseline " << spec.baseline_row << ", descender " << spec.descender_row << ".\n";
    out << "// Vertical pixels per em: capitals " << builder.sizes().capital << ", digits " << builder.sizes().digit
        << ", lower case " << builder.sizes().lower << "; horizontal " << spec.x_ppem << ".\n";
    out << "#include \"fonts.h\"\n\n";
    out << "const std::uint8_t " << spec.record << "_Table[" << glyph_bytes * kGlyphCount << "] = {\n";
    for (int code = kFirstCode; code <= kLastCode; ++code) {
        const char c = static_cast<char>(code);
        const Cell cell = builder.glyph(c);
        out << "    " << describe(c) << "\n";
        for (const Row& row : cell) {
            out << "    ";
            std::string picture;
            for (int b = 0; b < row_bytes; ++b) {
                unsigned byte = 0;
                for (int bit = 0; bit < 8; ++bit) {
                    const int x = b * 8 + bit;
                    if (x < spec.width && row[x]) byte |= 0x80u >> bit;
                }
                out << hex(byte) << ", ";
            }
            for (bool ink : row) picture += ink ? '#' : '.';
            out << "// " << picture << "\n";
        }
    }
    out << "};\n\n";
    out << "BitmapFont " << spec.record << " = {" << spec.record << "_Table, " << spec.width << ", " << spec.height
        << "};\n";
    return out.str();
}

int usage() {
    std::fprintf(stderr, "usage: fontgen --font-dir DIR --out-dir DIR\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string font_dir, out_dir;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--font-dir" && i + 1 < argc) {
            font_dir = argv[++i];
        } else if (arg == "--out-dir" && i + 1 < argc) {
            out_dir = argv[++i];
        } else {
            return usage();
        }
    }
    if (font_dir.empty() || out_dir.empty()) return usage();

    // The header line names the output directory generically so that every
    // run writes the same bytes wherever it writes them.
    const std::string command = "fontgen --font-dir " + font_dir + " --out-dir DIR";
    try {
        std::filesystem::create_directories(out_dir);
        for (const FontSpec& spec : kFonts) {
            const Renderer renderer((std::filesystem::path(font_dir) / spec.face).string());
            const FontBuilder builder(spec, renderer);
            const std::string text = write_font(spec, builder, command);
            const std::filesystem::path path = std::filesystem::path(out_dir) / spec.file;
            std::ofstream file(path, std::ios::binary);
            file << text;
            if (!file) throw std::runtime_error("cannot write " + path.string());
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "fontgen: %s\n", e.what());
        return 1;
    }
    return 0;
}
