// The count of a picture's colours that classify (picture_to_inks.h) takes
// its kind from, fed a row at a time, so a picture that comes row by row
// (RowsToInks) is told the same as one held whole.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <unordered_map>
#include <vector>

#include "picture_to_inks.h"

namespace epd_pictures {

class ColourCensus {
public:
    ColourCensus(int width, int height)
        : width_(width), step_x_(std::max(1, (width + 255) / 256)), step_y_(std::max(1, (height + 255) / 256)) {}

    void add_row(int y, const std::uint8_t* rgba) {
        if (y % step_y_ != 0) return;
        for (int x = 0; x < width_; x += step_x_) {
            const std::uint8_t* p = rgba + 4 * static_cast<std::size_t>(x);
            // Five bits a channel: the noise of a JPEG's flat areas and a
            // page's gentle shading stay in one bin, a photo's detail does not.
            const auto bits = [](std::uint8_t v) { return static_cast<std::uint32_t>(v >> 3); };
            const std::uint32_t key =
                p[3] == 0 ? 0 : 1u << 20 | bits(p[0]) << 15 | bits(p[1]) << 10 | bits(p[2]) << 5 | bits(p[3]);
            ++counts_[key];
            ++samples_;
        }
    }

    PictureKind kind() const {
        std::vector<int> sizes;
        sizes.reserve(counts_.size());
        for (const auto& entry : counts_) sizes.push_back(entry.second);
        const std::size_t top = std::min<std::size_t>(8, sizes.size());
        std::partial_sort(sizes.begin(), sizes.begin() + static_cast<std::ptrdiff_t>(top), sizes.end(),
                          std::greater<>());
        long covered = 0;
        for (std::size_t i = 0; i < top; ++i) covered += sizes[i];
        return 2 * covered >= samples_ ? PictureKind::Graphics : PictureKind::Photo;
    }

private:
    int width_, step_x_, step_y_;
    std::unordered_map<std::uint32_t, int> counts_;
    int samples_ = 0;
};

}  // namespace epd_pictures
