/*
 * Measures a tone on one picture and applies it in place to that picture or another. The stretch
 * works on linear values and comes first; contrast then works on sRGB-encoded values. Both touch
 * just the content rectangle of the picture being changed, so the margins around it keep their
 * colour.
 */
#include "tone.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "picture_fit.h"

namespace epd_pictures {

Tone tone_of(const LinearPicture& picture, bool levels, int contrast) {
    Tone tone;
    tone.contrast = contrast;
    if (levels && picture.content_width > 0 && picture.content_height > 0) {
        std::vector<float> lums;
        lums.reserve(static_cast<std::size_t>(picture.content_width) * picture.content_height);
        for (int y = picture.content_y; y < picture.content_y + picture.content_height; ++y) {
            for (int x = picture.content_x; x < picture.content_x + picture.content_width; ++x)
                lums.push_back(std::clamp(luminance(picture.at(x, y)), 0.0f, 1.0f));
        }
        // The index is cut to a whole number: of 1000 pixels, 0.005 picks index 4 and 0.995 index
        // 994. nth_element reorders `lums`, which does no harm because the second call needs the
        // same values in no particular order.
        const auto percentile = [&](double p) {
            const auto at = lums.begin() + static_cast<std::ptrdiff_t>(p * static_cast<double>(lums.size() - 1));
            std::nth_element(lums.begin(), at, lums.end());
            return *at;
        };
        tone.low = percentile(0.005);
        tone.high = percentile(0.995);
        // A picture of one tone keeps it.
        tone.stretch = tone.high - tone.low > 1e-3f;
    }
    return tone;
}

void apply_tone(LinearPicture& picture, const Tone& tone) {
    if (tone.stretch) {
        const float low = tone.low;
        const float high = tone.high;
        for (int y = picture.content_y; y < picture.content_y + picture.content_height; ++y) {
            for (int x = picture.content_x; x < picture.content_x + picture.content_width; ++x) {
                LinearRgb& c = picture.pixels[static_cast<std::size_t>(y) * picture.width + x];
                // The three channels share one line taken from luminance: with low 0.2 and high
                // 0.7, 0.45 becomes 0.5. The divisor exceeds 1e-3 whenever tone_of set `stretch`.
                for (float& v : c) v = std::clamp((v - low) / (high - low), 0.0f, 1.0f);
            }
        }
    }
    if (tone.contrast != 0) {
        const int contrast = tone.contrast;
        // Contrast 50 gives gain 2, -50 gives 0.5 and -100 gives 0, a flat mid grey. The max keeps
        // 100 from dividing by zero.
        const double gain = contrast > 0 ? 100.0 / std::max(1, 100 - contrast) : (100.0 + contrast) / 100.0;
        for (int y = picture.content_y; y < picture.content_y + picture.content_height; ++y) {
            for (int x = picture.content_x; x < picture.content_x + picture.content_width; ++x) {
                LinearRgb& c = picture.pixels[static_cast<std::size_t>(y) * picture.width + x];
                for (float& v : c) {
                    const double encoded = linear_to_srgb(v) / 255.0;
                    const double changed = std::clamp(0.5 + (encoded - 0.5) * gain, 0.0, 1.0);
                    const double e = changed;
                    // Back to linear light by the sRGB curve.
                    v = static_cast<float>(e <= 0.04045 ? e / 12.92 : std::pow((e + 0.055) / 1.055, 2.4));
                }
            }
        }
    }
}

void set_tone(LinearPicture& picture, bool levels, int contrast) { apply_tone(picture, tone_of(picture, levels, contrast)); }

}  // namespace epd_pictures
