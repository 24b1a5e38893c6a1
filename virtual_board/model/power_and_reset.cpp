// Power and reset: power on (each command's power-on values, its row of the
// table, P 20/46 to P 33/46), the reset pulse (RES#, P 8/46), the software
// reset of 0x12 and the deep sleep of 0x10 (P 23/46, P 41/46).
#include "model/panel_model.h"
#include "model/registers.h"

namespace vboard::detail {

namespace {

constexpr Glass kWhiteGlass = [] {
    Glass glass{};
    glass.fill(Ink::White);
    return glass;
}();

}  // namespace

void PanelModel::power_on(const Config& config) {
    config_ = config;
    ram_ = {};
    pixels_ = {};
    glass_ = kWhiteGlass;  // one block copy, cheaper than a fill under the sanitizers
    refresh_glasses_.clear();
    refresh_count_ = 0;
    registers_to_power_on();
    clock_on_ = analog_on_ = false;
    waveform_ = {};
    shown_narrow_sources_ = false;
    cmd_ = -1;
    expected_count_ = 0;
    data_count_ = 0;
    data_rule_ = nullptr;
    ram_target_ = 0;
    reset_level_ = true;
    asleep_ = false;
    busy_reads_left_ = 0;
    busy_until_ns_ = 0;
    busy_activation_ = false;
    busy_line_ = false;
    now_ns_ = 0;
    notes_.clear();
}

// The power-on values of each command's table. The counters are not
// tabulated; they start at 0.
void PanelModel::registers_to_power_on() {
    scan_ = 0x03;
    control_ = 0xFF;
    col_first_ = 0x00;
    col_last_ = 0x15;
    col_ = 0;
    row_first_ = 0;
    row_last_ = kLastRamRow;
    row_ = 0;
    gates_ = 0x127;
    sensor_ = 0x48;
    border_ = 0xC0;
    temperature_ = 0x7FF;
    temperature_sensed_ = false;
    ram_options_ = {0x00, 0x00};
    display_option_ = {};
    set_by_program_ = 0;
    kept_across_reset_ = 0;
    temperature_asked_ = false;
}

void PanelModel::set_reset(bool level) {
    if (!config_.present || level == reset_level_) return;
    reset_level_ = level;
    if (!level) {
        // A reset pulse begins: the command in progress ends here (assumed).
        check_data_count();
        cmd_ = -1;
        if (busy_activation_ && !asleep_ && busy())
            report([] { return std::string("reset pulse while busy with cmd 20: the refresh is cut short"); });
        return;
    }
    wake();
    if (assumes(kModelResetDefaults))
        kept_across_reset_ = set_by_program_;
    else
        registers_to_power_on();
}

// The end of a reset pulse: awake, not busy, clock and analog off, no waveform.
void PanelModel::wake() {
    asleep_ = false;
    busy_reads_left_ = 0;
    busy_until_ns_ = now_ns_;
    busy_activation_ = false;
    clock_on_ = analog_on_ = false;
    waveform_ = {};
}

// Software reset: the RAMs stay; the registers take their power-on values
// unless the switch keeps them.
void PanelModel::software_reset() {
    if (assumes(kModelSoftResetKeeps)) registers_to_power_on();
    if (switched(kModelSoftResetStopsAnalog)) {
        clock_on_ = analog_on_ = false;
        waveform_ = {};
    }
    start_busy(config_.durations.reset_ns);
}

// The table lists 00 (normal), 01 and 03; another value acts by its two low
// bits (assumed).
void PanelModel::deep_sleep_mode(int index, std::uint8_t value) {
    if (index != 0) return;
    if (value != 0x00 && value != 0x01 && value != 0x03)
        report([&] { return "cmd 10 value " + hex_byte(value) + " is not in the datasheet's table"; });
    if ((value & 0x03) == 0) return;
    asleep_ = true;
    clock_on_ = analog_on_ = false;
    waveform_ = {};
    if ((value & 0x03) == 0x03) {  // deep sleep mode 2 keeps no RAM
        ram_ = {};
        pixels_ = {};
    }
}

}  // namespace vboard::detail
