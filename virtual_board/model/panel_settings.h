// How the panel model is set up beyond its faults: the assumptions it makes
// where the controller's datasheet is silent (each with a switch), how long
// each kind of busy period lasts on a panel, and whether busy is held in wall
// time. The board reads them from the environment and hands them over as
// plain values; the model reads nothing itself.
#pragma once

#include <cstdint>

namespace vboard {

// Switches of EPD_VIRTUAL_MODEL (comma-separated), each turning one assumption
// the other way.
enum ModelSwitch : unsigned {
    kModelPartialCopy = 1u << 0,           // "partial-copy": a mode-2 update copies the 0x24 RAM into the 0x26 RAM
    kModelResetDefaults = 1u << 1,         // "reset-defaults": a reset pulse restores the power-on values
    kModelSoftResetKeeps = 1u << 2,        // "soft-reset-keeps": 0x12 leaves the registers as they are
    kModelCounterToWindowStart = 1u << 3,  // "counter-to-window-start": a counter outside its window
                                           // moves to the window's first value at its next step
    kModelPartialDrivesAll = 1u << 4,      // "partial-drives-all": a mode-2 update drives every pixel
                                           // to its 0x24 ink, not only those that differ from the 0x26 RAM
    kModelSoftResetStopsAnalog = 1u << 5,  // "soft-reset-stops-analog": 0x12 switches the clock and the
                                           // analog supply off and loses the loaded waveform
    kModelNoWaveformNoUpdate = 1u << 6,    // "no-waveform-no-update": a display with no waveform loaded
                                           // for its mode leaves the glass as it is
};

// How long the panel holds busy, per kind, in nanoseconds (EPD_VIRTUAL_DURATIONS
// gives them in milliseconds). Typical figures of 2.13-inch black/white/red
// panels; the datasheet gives none except the 10 ms after a software reset.
struct BusyDurations {
    std::int64_t reset_ns = 10'000'000;     // "reset": after 0x12
    std::int64_t load_ns = 100'000'000;     // "load": a 0x20 that drives no glass (temperature, waveform)
    std::int64_t full_ns = 15'000'000'000;  // "full": a display-mode-1 update (full colour)
    std::int64_t partial_ns = 400'000'000;  // "partial": a display-mode-2 update (black/white)
    bool operator==(const BusyDurations&) const = default;
};

}  // namespace vboard
