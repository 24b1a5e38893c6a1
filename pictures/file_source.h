// An open file read by a picture reader: from where it stands, once, in
// order, with no more than a limit of bytes in all. The first bytes may be
// ones the caller has already read from it (to tell its format from them)
// and hands back, so a pipe need not be read twice.
#pragma once

#include <cstdint>
#include <cstdio>
#include <limits>
#include <span>
#include <string>
#include <vector>

namespace epd_pictures {

// "file too large (more than 256 MiB)" for a limit of 256 MiB.
std::string too_long_reason(std::uint64_t limit);

class FileSource {
public:
    static constexpr std::uint64_t kNoLimit = std::numeric_limits<std::uint64_t>::max();

    explicit FileSource(std::FILE* file, std::span<const std::uint8_t> head = {}, std::uint64_t limit = kNoLimit);

    // Up to `size` bytes into `data`, fewer only at the end of the file, on a
    // read error or at the limit (failure() says which).
    std::size_t read(std::uint8_t* data, std::size_t size);
    // Why a read gave fewer bytes than asked: empty at the end of the file,
    // too_long_reason past the limit, else the system's reason.
    const std::string& failure() const { return failure_; }
    // The bytes handed out so far.
    std::uint64_t taken() const { return taken_; }

private:
    std::FILE* file_;
    std::vector<std::uint8_t> head_;
    std::size_t head_taken_ = 0;
    std::uint64_t limit_;
    std::uint64_t taken_ = 0;
    std::string failure_;
};

}  // namespace epd_pictures
