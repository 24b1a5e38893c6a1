// The band of the glass's gate lines (the controller's stored rows: the
// glass's columns) that a window of a picture covers, the partial refresh's
// unit.
#pragma once

#include <optional>

#include "epaper/panel.hpp"

namespace epaper::detail {

struct Band {
    int first, last;  // stored rows, 0 to 249, first <= last
};

// Nothing when the window is empty or leaves the picture of `orientation`.
// Its corner is checked before its size is, against what is left of the
// picture, so no sum overflows whatever the window's values.
std::optional<Band> window_band(const Window& window, Orientation orientation) noexcept;

}  // namespace epaper::detail
