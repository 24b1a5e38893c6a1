/*
 * Turns a set of pictures into the text of a C++ source file holding them as byte arrays. Each
 * picture is packed column by column into bits, printed as hex rows and wrapped in a named array
 * definition. The text gathers in one string stream in a fixed order, and the caller receives it
 * as a string.
 */
#include "encode.h"

#include <cstdio>
#include <span>
#include <sstream>

namespace imagegen {

// Bytes start all white and ink clears bits, so lines the picture lacks stay white, while lines
// from 8 * row_bytes on are dropped.
std::vector<std::uint8_t> pack(const Bitmap& picture, int row_bytes) {
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(picture.width() * row_bytes), 0xFF);
    for (int p = 0; p < picture.width(); ++p) {
        for (int q = 0; q < picture.height() && q < 8 * row_bytes; ++q) {
            // For p = 2, q = 10 and row_bytes = 16 this is byte 2 * 16 + 1 = 33 with mask 0x80 >>
            // 2 = 0x20, turning 0xFF into 0xDF.
            if (picture.ink(p, q)) bytes[static_cast<std::size_t>(p * row_bytes + q / 8)] &= ~(0x80u >> (q % 8));
        }
    }
    return bytes;
}

namespace {

// One stored row per source line, each line ending with the row's number.
void write_rows(std::ostringstream& out, std::span<const std::uint8_t> bytes, int row_bytes, int first_row) {
    char hex[8];
    // The inner loop reads whole rows, so the byte count must be a multiple of row_bytes, as pack
    // guarantees.
    for (std::size_t row = 0; row * row_bytes < bytes.size(); ++row) {
        out << "   ";
        for (int i = 0; i < row_bytes; ++i) {
            std::snprintf(hex, sizeof hex, " 0x%02X,", bytes[row * row_bytes + i]);
            out << hex;
        }
        out << "  // " << first_row + static_cast<int>(row) << "\n";
    }
}

void write_array(std::ostringstream& out, const char* comment, const char* name, const Bitmap& picture, int row_bytes) {
    const std::vector<std::uint8_t> bytes = pack(picture, row_bytes);
    // The array size comes from the packed data: 100 columns at 16 bytes each give 1600.
    out << "\n// " << comment << "\nconst std::uint8_t " << name << "[" << bytes.size() << "] = {\n";
    write_rows(out, bytes, row_bytes, 0);
    out << "};\n";
}

}  // namespace

std::string image_arrays_source(const Pictures& p, const std::string& generator_line) {
    std::ostringstream out;
    out << "// " << generator_line << "\n"
        << "//\n"
        << "// The demo's pictures, one bit a pixel (set bit white): picture column p is\n"
        << "// stored row p, picture line q is bit q of that row, most significant bit\n"
        << "// first. Each line below is one stored row, ending with its number.\n"
        << "#include \"image_arrays.h\"\n";

    const char* full_names[4] = {"gImage_0", "gImage_1", "gImage_2", "gImage_3"};
    const char* full_comments[4] = {
        "Fast-refresh pair, black: the title in three lines and a cat at the lower right.",
        "Fast-refresh pair, red: a second cat at the lower left, its tail on its left.",
        "Full-refresh pair, black: a cloud over the title line.",
        "Full-refresh pair, red: the sun at the upper left, with eight rays.",
    };
    for (int i = 0; i < 4; ++i)
        write_array(out, full_comments[i], full_names[i], p.images[static_cast<std::size_t>(i)], 16);
    write_array(out, "Base map, black: the heading without its K and A, the frame and the caption words.",
                "gImage_basemap0", p.basemaps[0], 16);
    write_array(out, "Base map, red: the K and A of the heading and the number 2.13.", "gImage_basemap1", p.basemaps[1],
                16);

    // The size is fixed here, so each digit must be 32 columns wide to fill 32 * 8 = 256 bytes.
    // Narrower digits would shift those after them and leave zero bytes, which mean ink, at the
    // end.
    out << "\n// The counter's digits 0 to 9, 256 bytes each.\nconst std::uint8_t Num[2560] = {\n";
    for (int d = 0; d < 10; ++d) {
        out << "    // " << d << "\n";
        write_rows(out, pack(p.digits[static_cast<std::size_t>(d)], 8), 8, 0);
    }
    out << "};\n";
    write_array(out, "The counter's colon.", "gImage_numdot", p.colon, 8);
    write_array(out, "A blank window.", "gImage_white", p.blank, 8);
    for (int d = 1; d <= 9; ++d) {
        const std::string name = "gImage_num" + std::to_string(d);
        const std::string comment = "Small digit " + std::to_string(d) + ".";
        // Small digits start at 1, so digit d sits at index d - 1.
        write_array(out, comment.c_str(), name.c_str(), p.small_digits[static_cast<std::size_t>(d - 1)], 4);
    }
    return out.str();
}

}  // namespace imagegen
