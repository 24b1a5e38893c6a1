// set_tone (picture_to_inks.h) in two steps, so that the darkest and the
// lightest pixels the stroke-keeping inks judge get the average's tone.
#pragma once

#include "picture_to_inks.h"

namespace epd_pictures {

// What set_tone does to a picture: the levels' line, when it stretches, and
// the contrast; worked out on one picture, applied to others as well.
struct Tone {
    bool stretch = false;
    float low = 0, high = 1;
    int contrast = 0;
};

Tone tone_of(const LinearPicture& picture, bool levels, int contrast);
void apply_tone(LinearPicture& picture, const Tone& tone);

}  // namespace epd_pictures
