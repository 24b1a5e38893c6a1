// A JPEG's EXIF orientation: the tag read from its APP1 segment, and the
// turn or mirror it stands for.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace epd_pictures {

// The EXIF orientation tag of an APP1 segment's payload ("Exif\0\0" and a
// TIFF structure), 1 to 8; 1 when the payload is not EXIF, has no such tag,
// or is damaged anywhere the tag is looked for.
int exif_orientation(std::span<const std::uint8_t> app1);

// Whether an orientation swaps width and height.
inline bool transposes(int orientation) { return orientation >= 5; }

// The source pixel of upright pixel (x, y), for a stored picture of w x h.
inline std::size_t stored_index(int orientation, int x, int y, int w, int h) {
    int sx = x, sy = y;
    switch (orientation) {
        case 2: sx = w - 1 - x; break;
        case 3: sx = w - 1 - x, sy = h - 1 - y; break;
        case 4: sy = h - 1 - y; break;
        case 5: sx = y, sy = x; break;
        case 6: sx = y, sy = h - 1 - x; break;
        case 7: sx = w - 1 - y, sy = h - 1 - x; break;
        case 8: sx = w - 1 - y, sy = x; break;
        default: break;
    }
    return static_cast<std::size_t>(sy) * w + sx;
}

}  // namespace epd_pictures
