/*
 * Turns raw bytes into a picture for the panel, or into a status and message. The signature check
 * comes first, then decoding, then the rule against red in a partial refresh; the first that
 * objects returns with ok still false.
 */
#include "picture_input.h"

#include <algorithm>

#include <epaper/error.hpp>

namespace epaperd {

PictureKind sniff(const std::uint8_t* bytes, std::size_t size) noexcept {
    static constexpr std::uint8_t kPng[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    // Length is tested before any byte is read, so empty or short input gives Other.
    if (size >= sizeof kPng && std::equal(kPng, kPng + sizeof kPng, bytes)) return PictureKind::Png;
    if (size >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF) return PictureKind::Jpeg;
    return PictureKind::Other;
}

Decoded decode_picture(const std::vector<std::uint8_t>& bytes, const JobOptions& options) {
    Decoded out;
    if (sniff(bytes.data(), bytes.size()) == PictureKind::Other) {
        out.status = 415;
        out.message = "not a PNG or JPEG file";
        return out;
    }
    try {
        out.picture = epaper::Picture::load_bytes(bytes, epaper::Orientation::Landscape, options.load);
    } catch (const epaper::Error& error) {
        // libepaper refuses a picture over epaper_show's limits from its
        // header, before a pixel is decoded: "picture too large: W x H pixels".
        const std::string message = error.what();
        // The size limit is recognised by the error's wording alone; other texts give 400.
        out.status = message.find("too large") != std::string::npos ? 413 : 400;
        out.message = message;
        return out;
    }
    // Checked after decoding, because the load options affect which inks remain.
    if (options.refresh == RefreshKind::Partial && out.picture.has_red()) {
        out.status = 400;
        out.message = "refresh=partial shows black and white only, and this picture has red (add inks=bw)";
        return out;
    }
    out.ok = true;
    return out;
}

}  // namespace epaperd
