// The display update: the registers it reads, set by 0x01 (P 20/46), 0x18
// and 0x1A (P 24/46), 0x21 and 0x22 (P 25/46, P 26/46), 0x32 (P 29/46), 0x37
// (P 30/46) and 0x3C (P 31/46); and 0x20 (P 25/46), which runs the bits of
// 0x22 in order (P 26/46) with the waveform looked up for the temperature
// (P 17/46, P 39/46). What a display does to the glass is in glass_drive.cpp.
#include <algorithm>
#include <cstdlib>

#include "model/panel_model.h"
#include "model/registers.h"

namespace vboard::detail {

namespace {

// The control bytes of 0x22 that the datasheet's table lists (P 26/46).
constexpr std::array<std::uint8_t, 12> kListedControls = {0x80, 0x01, 0xC0, 0x03, 0x91, 0x99,
                                                          0xB1, 0xB9, 0xC7, 0xCF, 0xF7, 0xFF};

// The bits of 0x22, in the order 0x20 runs them.
constexpr std::uint8_t kEnableClock = 0x80, kEnableAnalog = 0x40, kLoadTemperature = 0x20, kLoadWaveform = 0x10,
                       kDisplayMode2 = 0x08, kDisplay = 0x04, kDisableAnalog = 0x02, kDisableClock = 0x01;

// A temperature register value (12 bits, two's complement, 1/16 degree) in
// degrees: "25 C", "127.9 C".
std::string degrees(std::uint16_t value) {
    const int raw = (value & 0x800) ? static_cast<int>(value & 0xFFF) - 0x1000 : static_cast<int>(value & 0xFFF);
    const int tenths = raw * 10 / 16;
    std::string text = std::to_string(tenths / 10);
    if (tenths % 10 != 0) text += "." + std::to_string(std::abs(tenths % 10));
    if (raw < 0 && tenths / 10 == 0) text = "-" + text;
    return text + " C";
}

}  // namespace

void PanelModel::driver_output_control(int index, std::uint8_t value) {
    if (index == 0) gates_ = value;
    if (index == 1) gates_ = with_high_byte(gates_, value);
}

void PanelModel::temperature_sensor_control(int index, std::uint8_t value) {
    if (index != 0) return;
    sensor_ = value;
    if (value != 0x48 && value != 0x80)
        note(NoteKind::SensorValue, "cmd 18 value " + hex_byte(value) +
                                        " selects neither the external (48) nor the internal (80) "
                                        "sensor; the sensor reads 25 C all the same (assumed)");
}

void PanelModel::write_temperature_register(int index, std::uint8_t value) {
    if (index != 1) return;
    temperature_ = static_cast<std::uint16_t>(((data_[0] << 4) | (value >> 4)) & 0xFFF);
    temperature_sensed_ = false;
    temperature_asked_ = true;
    asked_temperature_ = temperature_;
}

void PanelModel::display_update_control_1(int index, std::uint8_t value) {
    if (index < 2) ram_options_[static_cast<std::size_t>(index)] = value;
}

void PanelModel::display_update_control_2(int index, std::uint8_t value) {
    if (index != 0) return;
    control_ = value;
    if (std::find(kListedControls.begin(), kListedControls.end(), value) == kListedControls.end())
        note(NoteKind::ControlOutsideTable, "cmd 22 value " + hex_byte(value) + " is not in the datasheet's table");
}

// A whole LUT from the program: a waveform for either display mode.
void PanelModel::write_lut_register(int index, std::uint8_t) {
    if (index == 152) waveform_ = {true, 0, temperature_, temperature_sensed_};
}

void PanelModel::write_display_option(int index, std::uint8_t value) {
    if (index < static_cast<int>(display_option_.size())) display_option_[static_cast<std::size_t>(index)] = value;
}

void PanelModel::border_waveform_control(int index, std::uint8_t value) {
    if (index == 0) border_ = value;
}

// 0x20: the bits of the control byte, in order; the busy period of its kind.
void PanelModel::activate() {
    const std::uint8_t c = control_;
    relied_on(register_bit(0x22));
    std::int64_t duration = config_.durations.load_ns;
    if (c & kEnableClock) clock_on_ = true;
    if (c & kEnableAnalog) analog_on_ = true;
    if (c & kLoadTemperature) {
        relied_on(register_bit(0x18));
        temperature_ = kSensorTemperature;  // the internal and the external sensor read the same
        temperature_sensed_ = true;
    }
    if (c & kLoadWaveform) {
        if (!(c & kLoadTemperature)) relied_on(register_bit(0x1A));
        waveform_ = {true, (c & kDisplayMode2) ? 2 : 1, temperature_, temperature_sensed_};
    }
    if ((c & kDisplay) && display(c))
        duration = (c & kDisplayMode2) ? config_.durations.partial_ns : config_.durations.full_ns;
    if (c & kDisableAnalog) analog_on_ = false;
    if (c & kDisableClock) clock_on_ = false;
    start_busy(duration);
    report_notes();  // the refresh cycle ends with its activation
}

bool PanelModel::display(std::uint8_t c) {
    if (!clock_on_ || !analog_on_) {
        report([&] {
            return "refresh " + hex_byte(c) + " with the " + (clock_on_ ? "analog supply" : "clock") +
                   " off: the glass does not change";
        });
        return false;
    }
    const int mode = (c & kDisplayMode2) ? 2 : 1;
    relied_on(kDisplayRegisters);
    const bool no_waveform = !waveform_.loaded || (waveform_.mode != 0 && waveform_.mode != mode);
    if (no_waveform)
        note(NoteKind::NoWaveform,
             "refresh " + hex_byte(c) + " in display mode " + std::to_string(mode) +
                 " with no waveform loaded for it since the last reset pulse or deep sleep" +
                 (switched(kModelNoWaveformNoUpdate) ? ": the glass does not change (assumed)" : ""));
    else if (!(c & kLoadWaveform) && waveform_.mode != 0 && temperature_asked_ &&
             waveform_.temperature != asked_temperature_)
        note(NoteKind::WaveformTemperature, "refresh " + hex_byte(c) + " uses the waveform loaded for " +
                                                degrees(waveform_.temperature) +
                                                (waveform_.sensed ? " (the sensor's reading, assumed)" : "") + ", not the " +
                                                degrees(asked_temperature_) + " last written with cmd 1A");
    if (narrow_sources() != shown_narrow_sources_) {
        shown_narrow_sources_ = narrow_sources();
        note(NoteKind::SourceMode, std::string("source output mode ") +
                                       (shown_narrow_sources_ ? "S8-S167" : "S0-S175") +
                                       " since the last refresh; the glass keeps its mapping (assumed)");
    }
    if (!no_waveform || assumes(kModelNoWaveformNoUpdate)) update_glass(c, mode);
    ++refresh_count_;
    if (refresh_glasses_.size() < config_.kept_glasses) refresh_glasses_.push_back(glass_);
    observer_.refreshed(c, glass_);
    return true;
}

}  // namespace vboard::detail
