/*
 * Both planes start all white and each pixel clears at most one bit, in the plane of its ink, so
 * no pixel is marked in both.
 */
#include "panel_planes.h"

namespace epd_pictures {

PanelPlanes panel_planes(const InkPicture& glass) {
    PanelPlanes planes;
    planes.black.fill(0xFF);
    planes.red.fill(0xFF);
    for (int x = 0; x < kGlassWidth; ++x) {
        for (int y = 0; y < kGlassHeight; ++y) {
            // Pixel (2, 10) is byte 2 * 16 + 1 = 33, bit 0x80 >> 2 = 0x20.
            const std::size_t at = static_cast<std::size_t>(x) * kPlaneRowBytes + static_cast<std::size_t>(y / 8);
            const auto bit = static_cast<std::uint8_t>(0x80u >> (y % 8));
            switch (glass.at(x, y)) {
                case Ink::Black: planes.black[at] &= static_cast<std::uint8_t>(~bit); break;
                case Ink::Red: planes.red[at] &= static_cast<std::uint8_t>(~bit); break;
                case Ink::White: break;
            }
        }
    }
    return planes;
}

}  // namespace epd_pictures
