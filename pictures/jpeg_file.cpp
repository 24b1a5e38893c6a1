// JPEG reading through libjpeg.
//
// libjpeg reports errors through error_exit, which must not return: it jumps
// back with longjmp. As in png_file.cpp, the setjmp sits in a function whose
// own locals are all trivial; what outlives a jump (the pixels, the reason)
// lives in the caller's frame and is reached through a pointer.
#include "jpeg_file.h"

// jpeglib.h needs size_t and FILE declared before it.
#include <cstddef>
#include <cstdio>
#include <csetjmp>

#include <jpeglib.h>
// After jpeglib.h, whose configuration says which messages exist.
#include <jerror.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace epd_pictures {

namespace {

constexpr unsigned kApp1 = JPEG_APP0 + 1;

struct JpegCall {
    jpeg_error_mgr manager{};  // first, so the library's pointer to it is one to the call
    jpeg_progress_mgr progress{};
    int max_scans = 0;
    std::uint64_t memory_budget = 0;
    std::uint64_t picture_bytes = 0;  // the decoded picture's share of the budget, once known
    int orientation = 1;              // the first EXIF orientation found, 1 until then
    std::vector<std::uint8_t> app1;   // an APP1 segment's payload, while it is read
    std::jmp_buf jump{};
    std::string reason;
    std::string warning;
};

JpegCall& call_of(j_common_ptr cinfo) { return *reinterpret_cast<JpegCall*>(cinfo->err); }

std::string message_of(j_common_ptr cinfo) {
    char text[JMSG_LENGTH_MAX];
    (*cinfo->err->format_message)(cinfo, text);
    return text;
}

// The bytes libjpeg keeps for the coefficients of a file of more than one
// scan (progressive, or its components in scans of their own): every block
// of each component, padded to whole MCUs, 64 coefficients of 2 bytes. A
// file of one scan needs none.
std::uint64_t coefficient_bytes(j_decompress_ptr cinfo) {
    if (!cinfo->progressive_mode && cinfo->comps_in_scan >= cinfo->num_components) return 0;
    const auto round_up = [](std::uint64_t n, std::uint64_t m) { return (n + m - 1) / m * m; };
    std::uint64_t bytes = 0;
    for (int c = 0; c < cinfo->num_components; ++c) {
        const jpeg_component_info& component = cinfo->comp_info[c];
        bytes += round_up(component.width_in_blocks, static_cast<std::uint64_t>(component.h_samp_factor)) *
                 round_up(component.height_in_blocks, static_cast<std::uint64_t>(component.v_samp_factor)) *
                 sizeof(JBLOCK);
    }
    return bytes;
}

// The memory budget's reason: what the file needs, and how to shrink it.
std::string over_budget(j_decompress_ptr cinfo, const JpegCall& call) {
    const std::uint64_t coefficients = coefficient_bytes(cinfo);
    const std::uint64_t needed = std::max(coefficients + call.picture_bytes, call.memory_budget + 1);
    const bool baseline_fits = coefficients > 0 && call.picture_bytes <= call.memory_budget;
    return over_budget_reason(std::uint64_t{cinfo->image_width} * cinfo->image_height, needed, call.memory_budget,
                              baseline_fits ? "save it as a baseline JPEG" : "");
}

[[noreturn]] void on_error(j_common_ptr cinfo) {
    JpegCall& call = call_of(cinfo);
    // libjpeg keeps the coefficients in memory or on a backing store, which
    // it has none of: beyond max_memory_to_use it fails with this code.
    if (call.reason.empty() && cinfo->err->msg_code == JERR_NO_BACKING_STORE && cinfo->is_decompressor)
        call.reason = over_budget(reinterpret_cast<j_decompress_ptr>(cinfo), call);
    if (call.reason.empty()) call.reason = message_of(cinfo);
    std::longjmp(call.jump, 1);
}

// Warnings (level -1) never reach the terminal. Those that mean the entropy
// data is damaged or missing, which libjpeg would decode as grey, fail the
// read; the first of the others is kept. Trace messages are dropped.
void on_message(j_common_ptr cinfo, int level) {
    if (level >= 0) return;
    JpegCall& call = call_of(cinfo);
    switch (cinfo->err->msg_code) {
        case JWRN_JPEG_EOF:
            call.reason = "file ends too early";
            std::longjmp(call.jump, 1);
        case JWRN_HIT_MARKER:
        case JWRN_MUST_RESYNC:
        case JWRN_HUFF_BAD_CODE:
#ifdef D_ARITH_CODING_SUPPORTED
        case JWRN_ARITH_BAD_CODE:
#endif
        case JWRN_NOT_SEQUENTIAL:
        case JWRN_BOGUS_PROGRESSION:
            call.reason = message_of(cinfo);
            std::longjmp(call.jump, 1);
        default:
            if (call.warning.empty()) call.warning = message_of(cinfo);
    }
}

// Called by libjpeg between its passes; refuses a file of too many scans
// before it has cost a pass over the picture for each.
void on_progress(j_common_ptr cinfo) {
    JpegCall& call = call_of(cinfo);
    if (cinfo->is_decompressor && reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number > call.max_scans) {
        call.reason = "too many scans (more than " + std::to_string(call.max_scans) + ")";
        std::longjmp(call.jump, 1);
    }
}

// The header's pixels, scaled, as RGBA rows, in `out`; the orientation and
// details in `details`.
struct Decoded {
    std::vector<std::uint8_t> rgba;
    int width = 0;
    int height = 0;
};

// libjpeg's processor of APP1 segments: the first EXIF orientation other
// than 1 is kept, and only the segment being read is held (libjpeg's own
// saved markers would keep every one, 64 KiB each, as many as the file has).
int next_byte(j_decompress_ptr cinfo) {
    jpeg_source_mgr& source = *cinfo->src;
    if (source.bytes_in_buffer == 0) (*source.fill_input_buffer)(cinfo);  // both sources fill or jump back
    --source.bytes_in_buffer;
    return *source.next_input_byte++;
}

boolean read_app1(j_decompress_ptr cinfo) {
    JpegCall& call = call_of(reinterpret_cast<j_common_ptr>(cinfo));
    const int high = next_byte(cinfo);
    const long length = (high << 8 | next_byte(cinfo)) - 2;
    if (length <= 0) return TRUE;
    if (call.orientation != 1) {
        (*cinfo->src->skip_input_data)(cinfo, length);
        return TRUE;
    }
    call.app1.resize(static_cast<std::size_t>(length));
    for (std::uint8_t& byte : call.app1) byte = static_cast<std::uint8_t>(next_byte(cinfo));
    call.orientation = exif_orientation(call.app1);
    return TRUE;
}

bool decode(j_decompress_ptr cinfo, JpegCall* call, const JpegRequest* request, Decoded* out, JpegDetails* details) {
    if (setjmp(call->jump)) return false;
    jpeg_read_header(cinfo, TRUE);
    details->stored_width = static_cast<int>(cinfo->image_width);
    details->stored_height = static_cast<int>(cinfo->image_height);
    details->orientation = call->orientation;

    // The stored sides that must stay at least as large as the request's.
    const bool turn = transposes(details->orientation);
    JpegSize need;
    if (request->min_size) {
        need = turn ? request->min_size(details->stored_height, details->stored_width)
                    : request->min_size(details->stored_width, details->stored_height);
    }
    const std::int64_t need_w = turn ? need.height : need.width;
    const std::int64_t need_h = turn ? need.width : need.height;
    details->scale_denominator = 1;
    for (const std::int64_t denominator : {8, 4, 2}) {
        const std::int64_t width = cinfo->image_width, height = cinfo->image_height;
        if (need_w > 0 && need_h > 0 && (width + denominator - 1) / denominator >= need_w &&
            (height + denominator - 1) / denominator >= need_h) {
            details->scale_denominator = static_cast<int>(denominator);
            break;
        }
    }
    cinfo->scale_num = 1;
    cinfo->scale_denom = static_cast<unsigned>(details->scale_denominator);
    const bool cmyk = cinfo->jpeg_color_space == JCS_CMYK || cinfo->jpeg_color_space == JCS_YCCK;
    cinfo->out_color_space = cmyk ? JCS_CMYK : JCS_EXT_RGBA;

    // The limits hold for the picture as decoded.
    jpeg_calc_output_dimensions(cinfo);
    const JpegLimits& limits = request->limits;
    if (!too_large_reason(cinfo->output_width, cinfo->output_height, limits.max_side, limits.max_pixels).empty()) {
        call->reason = too_large_reason(cinfo->image_width, cinfo->image_height, limits.max_side, limits.max_pixels);
        if (details->scale_denominator > 1) {
            call->reason = "picture too large: " + std::to_string(cinfo->image_width) + " x " +
                           std::to_string(cinfo->image_height) + " pixels, " + std::to_string(cinfo->output_width) +
                           " x " + std::to_string(cinfo->output_height) + " at 1/" +
                           std::to_string(details->scale_denominator) + " (at most " +
                           std::to_string(limits.max_side) + " on a side and " + std::to_string(limits.max_pixels) +
                           " pixels as decoded)";
        }
        std::longjmp(call->jump, 1);
    }
    // The decoded picture is held whole, and once more while it is turned
    // upright; libjpeg may have the rest of the budget.
    call->picture_bytes = 4 * std::uint64_t{cinfo->output_width} * cinfo->output_height *
                          (details->orientation == 1 ? 1 : 2);
    if (call->picture_bytes > limits.memory_budget) {
        call->reason = over_budget(cinfo, *call);
        std::longjmp(call->jump, 1);
    }
    cinfo->mem->max_memory_to_use = static_cast<long>(limits.memory_budget - call->picture_bytes);
    jpeg_start_decompress(cinfo);
    const int w = static_cast<int>(cinfo->output_width);
    const int h = static_cast<int>(cinfo->output_height);
    if (cinfo->output_components != 4) ERREXIT(cinfo, JERR_CONVERSION_NOTIMPL);

    std::vector<std::uint8_t>& stored = out->rgba;
    stored.resize(4 * static_cast<std::size_t>(w) * h);
    while (cinfo->output_scanline < cinfo->output_height) {
        JSAMPROW row = stored.data() + 4 * static_cast<std::size_t>(w) * cinfo->output_scanline;
        jpeg_read_scanlines(cinfo, &row, 1);
    }
    // Adobe's CMYK files store each ink inverted (255 is no ink); others as is.
    if (cmyk) {
        const bool inverted = cinfo->saw_Adobe_marker;
        for (std::size_t i = 0; i < stored.size(); i += 4) {
            const int k = inverted ? stored[i + 3] : 255 - stored[i + 3];
            for (int c = 0; c < 3; ++c) {
                const int ink = inverted ? stored[i + c] : 255 - stored[i + c];
                stored[i + c] = static_cast<std::uint8_t>((ink * k + 127) / 255);
            }
            stored[i + 3] = 255;
        }
    }
    jpeg_finish_decompress(cinfo);
    out->width = w;
    out->height = h;
    return true;
}

}  // namespace

bool looks_like_jpeg(std::span<const std::uint8_t> bytes) {
    return bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF;
}

namespace {

// A FileSource as libjpeg's source: 64 KiB at a time. Its end is a fake end
// marker, as libjpeg's own sources give, after the warning that fails the
// read ("file ends too early"); a read error or the source's limit fails it
// with the source's reason.
struct JpegFileSource {
    jpeg_source_mgr manager{};  // first, so the library's pointer to it is one to the source
    FileSource* file = nullptr;
    std::vector<JOCTET> buffer = std::vector<JOCTET>(std::size_t{1} << 16);
};

void init_source(j_decompress_ptr) {}
void term_source(j_decompress_ptr) {}

boolean fill_input_buffer(j_decompress_ptr cinfo) {
    auto* source = reinterpret_cast<JpegFileSource*>(cinfo->src);
    std::size_t got = source->file->read(source->buffer.data(), source->buffer.size());
    if (got == 0) {
        if (!source->file->failure().empty()) {
            JpegCall& call = call_of(reinterpret_cast<j_common_ptr>(cinfo));
            call.reason = source->file->failure();
            std::longjmp(call.jump, 1);
        }
        WARNMS(cinfo, JWRN_JPEG_EOF);
        source->buffer[0] = 0xFF;
        source->buffer[1] = JPEG_EOI;
        got = 2;
    }
    source->manager.next_input_byte = source->buffer.data();
    source->manager.bytes_in_buffer = got;
    return TRUE;
}

void skip_input_data(j_decompress_ptr cinfo, long count) {
    jpeg_source_mgr& manager = *cinfo->src;
    while (count > static_cast<long>(manager.bytes_in_buffer)) {
        count -= static_cast<long>(manager.bytes_in_buffer);
        fill_input_buffer(cinfo);
    }
    if (count > 0) {
        manager.next_input_byte += count;
        manager.bytes_in_buffer -= static_cast<std::size_t>(count);
    }
}

// The file's bytes through `set_source`, once the signature was checked.
template <typename SetSource>
bool read_from(const SetSource& set_source, RgbaPicture& picture, std::string* error, const JpegRequest& request,
               JpegDetails* details) {
    JpegCall call;
    jpeg_decompress_struct cinfo{};
    cinfo.err = jpeg_std_error(&call.manager);
    call.manager.error_exit = on_error;
    call.manager.emit_message = on_message;
    call.progress.progress_monitor = on_progress;
    call.max_scans = request.limits.max_scans;
    call.memory_budget = request.limits.memory_budget;
    jpeg_create_decompress(&cinfo);
    cinfo.progress = &call.progress;
    set_source(&cinfo);
    jpeg_set_marker_processor(&cinfo, kApp1, read_app1);
    Decoded decoded;
    JpegDetails found;
    const bool ok = decode(&cinfo, &call, &request, &decoded, &found);
    jpeg_destroy_decompress(&cinfo);
    if (!ok) {
        if (error) *error = call.reason.empty() ? "corrupt JPEG file" : call.reason;
        return false;
    }

    const int orientation = found.orientation;
    const int w = decoded.width;
    const int h = decoded.height;
    RgbaPicture upright;
    upright.width = transposes(orientation) ? h : w;
    upright.height = transposes(orientation) ? w : h;
    if (orientation == 1) {
        upright.rgba = std::move(decoded.rgba);
    } else {
        upright.rgba.resize(decoded.rgba.size());
        std::uint8_t* target = upright.rgba.data();
        for (int y = 0; y < upright.height; ++y) {
            for (int x = 0; x < upright.width; ++x, target += 4)
                std::memcpy(target, decoded.rgba.data() + 4 * stored_index(orientation, x, y, w, h), 4);
        }
    }
    picture = std::move(upright);
    found.warning = std::move(call.warning);
    if (details) *details = std::move(found);
    return true;
}

}  // namespace

bool read_jpeg(std::span<const std::uint8_t> bytes, RgbaPicture& picture, std::string* error,
               const JpegRequest& request, JpegDetails* details) {
    if (!looks_like_jpeg(bytes)) {
        if (error) *error = "not a JPEG file";
        return false;
    }
    return read_from([&](j_decompress_ptr cinfo) {
        jpeg_mem_src(cinfo, bytes.data(), static_cast<unsigned long>(bytes.size()));
    }, picture, error, request, details);
}

bool read_jpeg(FileSource& file, RgbaPicture& picture, std::string* error, const JpegRequest& request,
               JpegDetails* details) {
    JpegFileSource source;
    source.file = &file;
    const std::size_t start = file.read(source.buffer.data(), 3);
    if (start < 3 && !file.failure().empty()) {
        if (error) *error = file.failure();
        return false;
    }
    if (!looks_like_jpeg({source.buffer.data(), start})) {
        if (error) *error = "not a JPEG file";
        return false;
    }
    source.manager.init_source = init_source;
    source.manager.fill_input_buffer = fill_input_buffer;
    source.manager.skip_input_data = skip_input_data;
    source.manager.resync_to_restart = jpeg_resync_to_restart;
    source.manager.term_source = term_source;
    source.manager.next_input_byte = source.buffer.data();
    source.manager.bytes_in_buffer = start;
    return read_from([&](j_decompress_ptr cinfo) { cinfo->src = &source.manager; }, picture, error, request,
                     details);
}

}  // namespace epd_pictures
