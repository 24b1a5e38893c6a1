// Windows to bands of stored rows (window_band.h).
#include "window_band.h"

namespace epaper::detail {

std::optional<Band> window_band(const Window& window, Orientation orientation) noexcept {
    const bool landscape = orientation == Orientation::Landscape;
    const int width = landscape ? kGlassWidth : kGlassHeight;
    const int height = landscape ? kGlassHeight : kGlassWidth;
    if (window.x < 0 || window.y < 0 || window.x >= width || window.y >= height) return std::nullopt;
    if (window.width < 1 || window.height < 1 || window.width > width - window.x || window.height > height - window.y)
        return std::nullopt;
    if (landscape) return Band{window.x, window.x + window.width - 1};
    // Portrait (x, y) is glass column 249 - y.
    return Band{kGlassWidth - window.y - window.height, kGlassWidth - 1 - window.y};
}

}  // namespace epaper::detail
