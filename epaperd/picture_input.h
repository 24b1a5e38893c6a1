// A picture from a request or the watched folder: told PNG or JPEG by its
// signature, then decoded into the glass by libepaper with the job's options.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <epaper/picture.hpp>

#include "job_options.h"

namespace epaperd {

enum class PictureKind { Png, Jpeg, Other };
PictureKind sniff(const std::uint8_t* bytes, std::size_t size) noexcept;

// What became of a picture: the glass, or the HTTP status and one message.
struct Decoded {
    bool ok = false;
    epaper::Picture picture;
    int status = 200;  // 400 bad option or corrupt file, 413 over the picture limits, 415 not PNG or JPEG
    std::string message;
};

// Decodes `bytes` as epaper_show does (landscape, the options' rotation),
// refusing anything but PNG or JPEG by its first bytes before libepaper
// reads it, and a partial refresh's picture that has red.
Decoded decode_picture(const std::vector<std::uint8_t>& bytes, const JobOptions& options);

}  // namespace epaperd
