/*
 * Turns an RGBA picture into a JPEG in memory through libjpeg, and builds or edits raw header
 * bytes by hand where libjpeg is not needed. encode_jpeg owns the compressor, the output buffer
 * and the row, while compress makes the library calls that may fail and reports failure as false.
 * A libjpeg error jumps back into compress, so encode_jpeg cleans up the same way whether or not
 * it worked. fill_row feeds it one converted line at a time.
 */
#include "jpeg_maker.h"

// jpeglib.h needs size_t and FILE declared before it.
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>

#include <algorithm>
#include <csetjmp>
#include <cstdlib>

namespace jpeg_test {

namespace {

// manager must stay the first member: libjpeg hands back only the address of the jpeg_error_mgr,
// and on_error casts it to the whole struct to reach jump.
struct ErrorJump {
    jpeg_error_mgr manager{};
    std::jmp_buf jump{};
};

// libjpeg does not expect error_exit to return, so this leaves by jumping to the setjmp in
// compress.
[[noreturn]] void on_error(j_common_ptr cinfo) { std::longjmp(reinterpret_cast<ErrorJump*>(cinfo->err)->jump, 1); }
void quiet(j_common_ptr, int) {}

// The samples of one row in the file's input colour space.
void fill_row(const epd_pictures::RgbaPicture& picture, int y, JpegKind kind, std::vector<JSAMPLE>& row) {
    row.clear();
    for (int x = 0; x < picture.width; ++x) {
        const std::uint8_t* p = picture.rgba.data() + 4 * (static_cast<std::size_t>(y) * picture.width + x);
        switch (kind) {
            case JpegKind::Grey:
                // The weights add up to 1000 and the 500 rounds to nearest: pure red gives (76245
                // + 500) / 1000 = 76.
                row.push_back(static_cast<JSAMPLE>((p[0] * 299 + p[1] * 587 + p[2] * 114 + 500) / 1000));
                break;
            case JpegKind::Cmyk:
            case JpegKind::Ycck: {
                // Inverted CMYK: 255 is no ink. K takes the common part.
                const int k_inverted = std::max({p[0], p[1], p[2]});
                // Each colour is stored relative to the brightest channel: (200, 100, 0) becomes
                // 255, 128, 0 with K 200. Black would divide by zero, so it takes 255 for all
                // three and leaves the ink to K = 0.
                for (int c = 0; c < 3; ++c)
                    row.push_back(static_cast<JSAMPLE>(k_inverted == 0 ? 255 : (p[c] * 255 + k_inverted / 2) / k_inverted));
                row.push_back(static_cast<JSAMPLE>(k_inverted));
                break;
            }
            default:
                row.insert(row.end(), p, p + 3);
        }
    }
}

// The row, buffer and size belong to the caller because a longjmp runs no destructors here and
// leaves changed locals undefined.
bool compress(const epd_pictures::RgbaPicture& picture, const JpegOptions& options, jpeg_compress_struct* cinfo,
              ErrorJump* error, unsigned char** buffer, unsigned long* size, std::vector<JSAMPLE>* row,
              const std::vector<std::uint8_t>* exif) {
    if (setjmp(error->jump)) return false;
    jpeg_mem_dest(cinfo, buffer, size);
    cinfo->image_width = static_cast<JDIMENSION>(picture.width);
    cinfo->image_height = static_cast<JDIMENSION>(picture.height);
    switch (options.kind) {
        case JpegKind::Grey: cinfo->input_components = 1, cinfo->in_color_space = JCS_GRAYSCALE; break;
        case JpegKind::Cmyk:
        case JpegKind::Ycck: cinfo->input_components = 4, cinfo->in_color_space = JCS_CMYK; break;
        default: cinfo->input_components = 3, cinfo->in_color_space = JCS_RGB;
    }
    // Reads in_color_space, so it follows the switch; it also resets the other settings, so they
    // come after it.
    jpeg_set_defaults(cinfo);
    // CMYK input would otherwise be stored as CMYK. This call sets sampling factors of its own, so
    // it has to precede the loop below.
    if (options.kind == JpegKind::Ycck) jpeg_set_colorspace(cinfo, JCS_YCCK);
    jpeg_set_quality(cinfo, options.quality, TRUE);
    // Runs without subsampling too, since libjpeg's default for colour already halves the chroma.
    for (int c = 0; c < cinfo->num_components; ++c) {
        cinfo->comp_info[c].h_samp_factor = options.subsample && c == 0 ? 2 : 1;
        cinfo->comp_info[c].v_samp_factor = options.subsample && c == 0 ? 2 : 1;
    }
    // The scan script depends on the number of components and the colour space, both settled by
    // now.
    if (options.kind == JpegKind::Progressive) jpeg_simple_progression(cinfo);
    jpeg_start_compress(cinfo, TRUE);
    // libjpeg takes extra markers only between jpeg_start_compress and the first scanline.
    if (!exif->empty()) jpeg_write_marker(cinfo, JPEG_APP0 + 1, exif->data(), static_cast<unsigned>(exif->size()));
    while (cinfo->next_scanline < cinfo->image_height) {
        fill_row(picture, static_cast<int>(cinfo->next_scanline), options.kind, *row);
        JSAMPROW rows[1] = {row->data()};
        jpeg_write_scanlines(cinfo, rows, 1);
    }
    // Flushes the last data and sets the final buffer and size, which is why the caller reads them
    // only after true.
    jpeg_finish_compress(cinfo);
    return true;
}

}  // namespace

const char* kind_name(JpegKind kind) {
    switch (kind) {
        case JpegKind::Baseline: return "baseline";
        case JpegKind::Progressive: return "progressive";
        case JpegKind::Grey: return "grey";
        case JpegKind::Cmyk: return "cmyk";
        case JpegKind::Ycck: return "ycck";
    }
    return "?";
}

std::vector<std::uint8_t> exif_payload(int orientation, bool big_endian) {
    std::vector<std::uint8_t> out = {'E', 'x', 'i', 'f', 0, 0};
    const auto u16 = [&](unsigned v) {
        if (big_endian) {
            out.push_back(static_cast<std::uint8_t>(v >> 8));
            out.push_back(static_cast<std::uint8_t>(v));
        } else {
            out.push_back(static_cast<std::uint8_t>(v));
            out.push_back(static_cast<std::uint8_t>(v >> 8));
        }
    };
    const auto u32 = [&](unsigned v) {
        big_endian ? (u16(v >> 16), u16(v & 0xFFFF)) : (u16(v & 0xFFFF), u16(v >> 16));
    };
    out.push_back(big_endian ? 'M' : 'I');
    out.push_back(big_endian ? 'M' : 'I');
    u16(42);
    u32(8);     // the first directory follows the header
    u16(2);     // two entries: another tag first, then the orientation
    // Four bytes, the closing zero included, just fit the entry's value field, so no offset is
    // needed.
    u16(0x010F), u16(2), u32(4), out.insert(out.end(), {'C', 'a', 'm', 0});  // Make, ASCII, inline
    // A SHORT fills the first two bytes of the four-byte value field in either byte order, and the
    // zero pads the rest: 6 is 00 06 00 00 big-endian, 06 00 00 00 little-endian.
    u16(0x0112), u16(3), u32(1), u16(static_cast<unsigned>(orientation)), u16(0);
    u32(0);     // no next directory
    return out;
}

std::vector<std::uint8_t> encode_jpeg(const epd_pictures::RgbaPicture& picture, const JpegOptions& options) {
    ErrorJump error;
    jpeg_compress_struct cinfo{};
    // Fills in the default handlers, so the two replacements must come after it.
    cinfo.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = on_error;
    error.manager.emit_message = quiet;
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    std::vector<JSAMPLE> row;
    const std::vector<std::uint8_t> exif =
        options.orientation ? exif_payload(options.orientation, options.big_endian_exif) : std::vector<std::uint8_t>{};
    const bool ok = compress(picture, options, &cinfo, &error, &buffer, &size, &row, &exif);
    jpeg_destroy_compress(&cinfo);
    std::vector<std::uint8_t> out;
    if (ok) out.assign(buffer, buffer + size);
    // jpeg_mem_dest allocated this with malloc, and jpeg_destroy_compress does not release it.
    std::free(buffer);
    return out;
}

std::vector<std::uint8_t> with_frame_size(std::vector<std::uint8_t> file, std::uint16_t width, std::uint16_t height) {
    // Markers from after SOI: each FF xx and a 16-bit length, until a SOFn.
    std::size_t at = 2;
    while (at + 9 < file.size() && file[at] == 0xFF) {
        const std::uint8_t marker = file[at + 1];
        const std::size_t length = static_cast<std::size_t>(file[at + 2]) << 8 | file[at + 3];
        // C4, C8 and CC lie in the SOF range but are no frame headers.
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            // The sample precision sits at at + 4; height comes before width, high byte first, so
            // a width of 300 is written as 01 2C.
            file[at + 5] = static_cast<std::uint8_t>(height >> 8);
            file[at + 6] = static_cast<std::uint8_t>(height);
            file[at + 7] = static_cast<std::uint8_t>(width >> 8);
            file[at + 8] = static_cast<std::uint8_t>(width);
            return file;
        }
        // The length counts its own two bytes but not the marker: a segment of length 16 at offset
        // 2 leads to offset 20.
        at += 2 + length;
    }
    return file;
}

}  // namespace jpeg_test
