// A picture reader's file (file_source.h).
#include "file_source.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace epd_pictures {

std::string too_long_reason(std::uint64_t limit) {
    // Whole mebibytes are shown as MiB, other limits in bytes: 1500000 gives "more than 1500000
    // bytes".
    const bool mebibytes = limit % (1u << 20) == 0;
    return "file too large (more than " + std::to_string(mebibytes ? limit >> 20 : limit) +
           (mebibytes ? " MiB)" : " bytes)");
}

FileSource::FileSource(std::FILE* file, std::span<const std::uint8_t> head, std::uint64_t limit)
    : file_(file), head_(head.begin(), head.end()), limit_(limit) {}

std::size_t FileSource::read(std::uint8_t* data, std::size_t size) {
    std::size_t got = std::min(size, head_.size() - head_taken_);
    std::copy_n(head_.data() + head_taken_, got, data);
    head_taken_ += got;
    // Head bytes count against the limit too, and the inner min stops the subtraction wrapping if
    // they exceed it. With a limit of 10 and 4 head bytes, a read of 8 takes 4 + 4, and the next
    // has room for 2.
    const std::uint64_t room = limit_ - std::min(limit_, taken_ + got);
    const std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(size - got, room));
    if (wanted > 0) {
        const std::size_t read = std::fread(data + got, 1, wanted, file_);
        // The end of the file also gives a short count, so ferror tells the two apart.
        if (read < wanted && std::ferror(file_)) failure_ = std::strerror(errno);
        got += read;
    }
    taken_ += got;
    // Short at the limit: past it only if the file has more.
    if (got < size && taken_ >= limit_ && failure_.empty() && std::fgetc(file_) != EOF)
        failure_ = too_long_reason(limit_);
    return got;
}

}  // namespace epd_pictures
