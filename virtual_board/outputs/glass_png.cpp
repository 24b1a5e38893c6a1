// Glass pictures through the project's PNG files, in its one ink table.
#include "outputs/glass_png.h"

#include <cstdint>
#include <vector>

#include "png_file.h"

namespace vboard {

bool write_glass_png(const std::string& path, const Glass& glass, std::string* error) {
    return epd_pictures::write_rgb_png(path, kGlassWidth, kGlassHeight, epd_pictures::inks_rgb(glass), {}, error,
                                       epd_pictures::PngTarget::RegularFile);
}

bool read_glass_png(const std::string& path, Glass& glass) {
    epd_pictures::RgbaPicture picture;
    if (!epd_pictures::read_png(path, picture) || picture.width != kGlassWidth || picture.height != kGlassHeight)
        return false;
    Glass result{};
    for (std::size_t i = 0; i < result.size(); ++i) {
        // The colour alone counts; a glass picture has no transparency.
        const std::uint8_t* pixel = &picture.rgba[4 * i];
        if (!epd_pictures::ink_of({pixel[0], pixel[1], pixel[2]}, result[i])) return false;
    }
    glass = result;
    return true;
}

}  // namespace vboard
