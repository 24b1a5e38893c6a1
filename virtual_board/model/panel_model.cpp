// The controller model of the virtual board, in short: bytes count only while
// chip select is low, the data/command level makes each a command or data for
// the last command; two RAMs (0x24, 0x26) of 16 byte columns by 250 rows are
// written at column and row counters that step inside the windows 0x44/0x45 in
// the directions of 0x11, and remember which bytes were ever written; 0x20
// runs the bits of 0x22's control byte in order (clock, analog, temperature,
// waveform, display, analog off, clock off), the display through the RAM
// options of 0x21 (a display-mode-2 update against the 0x26 RAM as the old
// picture, which keeps what was written unless 0x37's ping-pong is on), and
// raises busy for the modelled duration of its kind, as 0x12 does for its
// 10 ms; 0x10 puts the panel to sleep (busy high) until a
// reset pulse, 0x10 0x03 losing the RAMs. Every command of the datasheet's
// table is accepted with its data count (command_table.h); those whose effect
// is not modelled are noted. Departures from the protocol are
// violations; what the datasheet leaves undefined, and what the stream relies
// on that is only assumed, are notes, each kind reported once per refresh
// cycle with its count. The full description, with every rule, assumption and
// datasheet page, is in virtual_board/README.md ("The controller model").
#include "model/panel_model.h"

#include <algorithm>
#include <cstdlib>

#include "model/command_table.h"

namespace vboard::detail {

namespace {

constexpr int kUnknownCommand = -2;  // expected_count_ of a code outside the command table

// The commands that set a register, one bit each in the masks of registers
// set by the program and kept across a reset pulse.
constexpr std::array<std::uint8_t, 12> kRegisters = {0x01, 0x11, 0x18, 0x1A, 0x21, 0x22, 0x37,
                                                     0x3C, 0x44, 0x45, 0x4E, 0x4F};

constexpr unsigned register_bit(std::uint8_t cmd) {
    for (std::size_t i = 0; i < kRegisters.size(); ++i)
        if (kRegisters[i] == cmd) return 1u << i;
    return 0;
}

constexpr unsigned kRamWriteRegisters =
    register_bit(0x11) | register_bit(0x44) | register_bit(0x45) | register_bit(0x4E) | register_bit(0x4F);
constexpr unsigned kDisplayRegisters =
    register_bit(0x01) | register_bit(0x21) | register_bit(0x37) | register_bit(0x3C);

// The control bytes of 0x22 that the datasheet's table lists (P 26/46).
constexpr std::array<std::uint8_t, 12> kListedControls = {0x80, 0x01, 0xC0, 0x03, 0x91, 0x99,
                                                          0xB1, 0xB9, 0xC7, 0xCF, 0xF7, 0xFF};

// The bits of 0x22, in the order 0x20 runs them.
constexpr std::uint8_t kEnableClock = 0x80, kEnableAnalog = 0x40, kLoadTemperature = 0x20, kLoadWaveform = 0x10,
                       kDisplayMode2 = 0x08, kDisplay = 0x04, kDisableAnalog = 0x02, kDisableClock = 0x01;

constexpr int kLastRamRow = 0x127;      // RAM rows 0..295
constexpr int kLastRamColumn = 0x15;    // RAM byte columns 0..21 (176 sources)
constexpr std::uint8_t kColumnField = 0x3F;  // the 6-bit X fields of 0x44 and 0x4E
constexpr std::uint8_t kPingPong = 0x40;     // byte F of 0x37: RAM ping-pong for display mode 2

std::string byte_text(const char* kind, std::uint8_t value) { return std::string(kind) + " " + hex_byte(value); }

// A 9-bit row value with its high part taken from the low bit of `high`.
std::uint16_t with_high_byte(std::uint16_t row, std::uint8_t high) {
    return static_cast<std::uint16_t>((row & 0xFF) | (high & 1) << 8);
}

bool inside(int value, int first, int last) { return value >= std::min(first, last) && value <= std::max(first, last); }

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

void PanelModel::clock_byte(std::uint8_t value, bool data, bool selected) {
    const char* kind = data ? "data" : "cmd";
    if (!config_.present) {
        if (selected) observer_.byte_received(data, value);
        return;
    }
    if (!selected) {
        report([&] { return "byte " + hex_byte(value) + " lost: chip select high"; });
        return;
    }
    observer_.byte_received(data, value);
    if (!reset_level_) {
        report([&] { return byte_text(kind, value) + " while reset low"; });
        return;
    }
    if (asleep_) {
        report([&] { return byte_text(kind, value) + " while asleep"; });
        return;
    }
    if (busy()) report([&] { return byte_text(kind, value) + " while busy"; });
    if (data)
        this->data(value);
    else
        command(value);
}

// Busy lasts until the clock reaches the period's end; counted, it also ends
// at the period's last counted read, so that a program's wait is short in
// real time whatever the durations.
bool PanelModel::busy() const {
    if (config_.stuck_busy || asleep_) return true;
    if (config_.busy_from_line) return busy_line_;
    if (now_ns_ >= busy_until_ns_) return false;
    return config_.busy_in_time || busy_reads_left_ > 0;
}

std::int64_t PanelModel::busy_falls_in_ns() const {
    if (!busy() || config_.stuck_busy || asleep_) return -1;
    if (!config_.busy_in_time) return 0;
    return busy_until_ns_ - now_ns_;
}

bool PanelModel::read_busy() {
    if (!busy()) return false;
    if (config_.stuck_busy || asleep_ || config_.busy_in_time || config_.busy_from_line) return true;
    // The last read that sees busy high: the wait lasted until the period's end.
    if (--busy_reads_left_ == 0) advance_to(busy_until_ns_);
    return true;
}

void PanelModel::start_busy(std::int64_t duration_ns) {
    busy_until_ns_ = now_ns_ + duration_ns;
    busy_activation_ = cmd_ == 0x20;
    busy_reads_left_ = config_.busy_reads;
    if (!config_.busy_in_time && busy_reads_left_ <= 0) advance_to(busy_until_ns_);
}

void PanelModel::finish() {
    if (!config_.present) return;
    check_data_count();
    cmd_ = -1;
    report_notes();
}

void PanelModel::check_data_count() {
    if (cmd_ < 0 || expected_count_ < 0 || data_count_ == expected_count_) return;
    report([&] {
        return "cmd " + hex_byte(static_cast<std::uint32_t>(cmd_)) + " had " + std::to_string(data_count_) +
               " data bytes, expects " + std::to_string(expected_count_);
    });
}

void PanelModel::command(std::uint8_t cmd) {
    check_data_count();
    cmd_ = cmd;
    data_count_ = 0;
    const CommandSpec* spec = find_command(cmd);
    if (spec == nullptr) {
        expected_count_ = kUnknownCommand;
        report([&] { return "cmd " + hex_byte(cmd) + " is not in the datasheet's command table"; });
        return;
    }
    expected_count_ = spec->data_count;
    if (spec->use != CommandUse::Modelled)
        note(NoteKind::NotModelled, "cmd " + hex_byte(cmd) + " (" + spec->name + ") is not modelled", 0, cmd);
    switch (cmd) {
        case 0x12:
            // Software reset: the RAMs stay; the registers take their
            // power-on values unless the switch keeps them.
            if (assumes(kModelSoftResetKeeps)) registers_to_power_on();
            if (switched(kModelSoftResetStopsAnalog)) {
                clock_on_ = analog_on_ = false;
                waveform_ = {};
            }
            start_busy(config_.durations.reset_ns);
            break;
        case 0x20: activate(); break;
        case 0x24:
        case 0x26: {
            ram_target_ = cmd == 0x24 ? 0 : 1;
            relied_on(kRamWriteRegisters);
            const bool col_inside = inside(col_, col_first_, col_last_);
            const bool row_inside = inside(row_, row_first_, row_last_);
            if (!col_inside || !row_inside) {
                std::string where = !col_inside ? "column " + std::to_string(col_) + " outside " +
                                                      std::to_string(col_first_) + ".." + std::to_string(col_last_)
                                                : "row " + std::to_string(row_) + " outside " +
                                                      std::to_string(row_first_) + ".." + std::to_string(row_last_);
                note(NoteKind::CounterOutsideWindow,
                     "cmd " + hex_byte(cmd) + " writes from a counter outside its window (" + where +
                         (assumes(kModelCounterToWindowStart)
                              ? "); it steps until it meets the window's end (assumed)"
                              : "); it moves to the window's start at its first step (assumed)"));
            }
            break;
        }
        default: break;
    }
}

void PanelModel::data(std::uint8_t value) {
    if (cmd_ < 0) {
        report([&] { return byte_text("data", value) + " with no command"; });
        return;
    }
    const int index = data_count_++;
    if (index < static_cast<int>(data_.size())) data_[static_cast<std::size_t>(index)] = value;
    if (index == 0) {
        const unsigned bit = register_bit(static_cast<std::uint8_t>(cmd_));
        set_by_program_ |= bit;
        kept_across_reset_ &= ~bit;
    }
    switch (cmd_) {
        case 0x01:
            if (index == 0) gates_ = value;
            if (index == 1) gates_ = with_high_byte(gates_, value);
            break;
        case 0x10:
            // The table lists 00 (normal), 01 and 03; another value acts by
            // its two low bits (assumed).
            if (index == 0 && value != 0x00 && value != 0x01 && value != 0x03)
                report([&] { return "cmd 10 value " + hex_byte(value) + " is not in the datasheet's table"; });
            if (index == 0 && (value & 0x03) != 0) {
                asleep_ = true;
                clock_on_ = analog_on_ = false;
                waveform_ = {};
                if ((value & 0x03) == 0x03) {  // deep sleep mode 2 keeps no RAM
                    ram_ = {};
                    pixels_ = {};
                }
            }
            break;
        case 0x11:
            if (index == 0) scan_ = value;
            break;
        case 0x18:
            if (index == 0) {
                sensor_ = value;
                if (value != 0x48 && value != 0x80)
                    note(NoteKind::SensorValue, "cmd 18 value " + hex_byte(value) +
                                                    " selects neither the external (48) nor the internal (80) "
                                                    "sensor; the sensor reads 25 C all the same (assumed)");
            }
            break;
        case 0x1A:
            if (index == 1) {
                temperature_ = static_cast<std::uint16_t>(((data_[0] << 4) | (value >> 4)) & 0xFFF);
                temperature_sensed_ = false;
                temperature_asked_ = true;
                asked_temperature_ = temperature_;
            }
            break;
        case 0x21:
            if (index < 2) ram_options_[static_cast<std::size_t>(index)] = value;
            break;
        case 0x22:
            if (index == 0) {
                control_ = value;
                if (std::find(kListedControls.begin(), kListedControls.end(), value) == kListedControls.end())
                    note(NoteKind::ControlOutsideTable,
                         "cmd 22 value " + hex_byte(value) + " is not in the datasheet's table");
            }
            break;
        case 0x32:
            // A whole LUT from the program: a waveform for either display mode.
            if (index == 152) waveform_ = {true, 0, temperature_, temperature_sensed_};
            break;
        case 0x37:
            if (index < static_cast<int>(display_option_.size()))
                display_option_[static_cast<std::size_t>(index)] = value;
            break;
        case 0x3C:
            if (index == 0) border_ = value;
            break;
        case 0x44:
            check_column(value);
            if (index == 0) col_first_ = value & kColumnField;
            if (index == 1) col_last_ = value & kColumnField;
            break;
        case 0x45:
            if (index == 0) row_first_ = value;
            if (index == 1) row_first_ = with_high_byte(row_first_, value);
            if (index == 2) row_last_ = value;
            if (index == 3) {
                row_last_ = with_high_byte(row_last_, value);
                row_outside_ram("cmd 45 row window " + std::to_string(row_first_) + ".." + std::to_string(row_last_),
                                row_first_ > kLastRamRow || row_last_ > kLastRamRow, data_[1] | value);
            }
            break;
        case 0x4E:
            if (index == 0) {
                check_column(value);
                col_ = value & kColumnField;
            }
            break;
        case 0x4F:
            if (index == 0) row_ = value;
            if (index == 1) {
                row_ = with_high_byte(row_, value);
                row_outside_ram("cmd 4F row counter " + std::to_string(row_), row_ > kLastRamRow, value);
            }
            break;
        case 0x24:
        case 0x26: write_ram(value); break;
        default: break;
    }
}

// A column of 0x44 or 0x4E: "00h <= XSA, XEA <= 15h" (P 38/46) in a 6-bit
// field (P 31/46, P 33/46).
void PanelModel::check_column(std::uint8_t value) {
    if (value <= kLastRamColumn) return;
    report([&] {
        return "cmd " + hex_byte(static_cast<std::uint32_t>(cmd_)) + " column " + hex_byte(value) +
               " outside the RAM's columns 00..15";
    });
}

// A row window or counter beyond RAM row 295, or sent with high-byte bits
// other than bit 0, which must be 0; the model takes bit 0 only (assumed).
void PanelModel::row_outside_ram(const std::string& what, bool beyond, std::uint8_t high_bytes) {
    const bool other_bits = (high_bytes & 0xFE) != 0;
    if (!beyond && !other_bits) return;
    std::string text = what;
    if (beyond) text += " goes beyond RAM row 295";
    if (beyond && other_bits) text += " and";
    if (other_bits) text += " has high-byte bits that must be 0 (bit 0 taken alone, assumed)";
    note(NoteKind::RowOutsideRam, text);
}

void PanelModel::write_ram(std::uint8_t value) {
    if (col_ < kColumns && row_ < kRows) {
        ram_[ram_target_][row_ * kColumns + col_] = value;
        std::uint8_t* pixels = &pixels_[ram_target_][row_ * kSources + 8 * col_];
        const bool upward = scan_ & 0x01;
        for (int b = 0; b < 8; ++b)
            pixels[upward ? b : 7 - b] = static_cast<std::uint8_t>(2 | ((value >> (7 - b)) & 1));
    }
    step_counters();
}

// After each byte the counter steps along X (AM = 0) or Y (AM = 1, bit 2 of
// 0x11) first, in the directions of ID (bits 0 and 1); at the window's last
// value it returns to the first and the other counter steps (P 23/46, P 37/46).
void PanelModel::step_counters() {
    const bool to_start = !assumes(kModelCounterToWindowStart);
    const auto step_col = [&] {
        col_ = static_cast<std::uint8_t>(((scan_ & 0x01) ? col_ + 1 : col_ - 1) & kColumnField);
    };
    const auto step_row = [&] { row_ = static_cast<std::uint16_t>(((scan_ & 0x02) ? row_ + 1 : row_ - 1) & 0x1FF); };
    // The counter that steps second, after the first returned to its start.
    const auto carry_col = [&] {
        if (col_ == col_last_ || (to_start && !inside(col_, col_first_, col_last_)))
            col_ = col_first_;
        else
            step_col();
    };
    const auto carry_row = [&] {
        if (row_ == row_last_ || (to_start && !inside(row_, row_first_, row_last_)))
            row_ = row_first_;
        else
            step_row();
    };
    if (scan_ & 0x04) {
        if (to_start && !inside(row_, row_first_, row_last_)) {
            row_ = row_first_;
        } else if (row_ != row_last_) {
            step_row();
        } else {
            row_ = row_first_;
            carry_col();
        }
        return;
    }
    if (to_start && !inside(col_, col_first_, col_last_)) {
        col_ = col_first_;
    } else if (col_ != col_last_) {
        step_col();
    } else {
        col_ = col_first_;
        carry_row();
    }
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

void PanelModel::update_glass(std::uint8_t c, int mode) {
    const bool compares = mode == 2 && assumes(kModelPartialDrivesAll);
    if (compares) {
        if (const int differing = old_picture_differences())
            note(NoteKind::Ghosts, "partial refresh compares with an old picture that differs from the glass in " +
                                       std::to_string(differing) + " pixels: earlier content stays (ghosts)");
    }
    if (drive_glass(mode, compares))
        note(NoteKind::NeverWritten, "refresh " + hex_byte(c) + " shows RAM never written (its contents unknown)");
    // The 0x26 RAM keeps what was written to it, unless the RAM ping-pong of
    // 0x37 is on (or switched on): then the old picture of the next mode-2
    // update is what this one showed (its effect on the glass, assumed).
    if (mode == 2 && ((display_option_[5] & kPingPong) || switched(kModelPartialCopy))) {
        ram_[1] = ram_[0];
        pixels_[1] = pixels_[0];
    }
}

int PanelModel::old_picture_differences() const {
    const int option = ram_options_[0] >> 4;
    int differing = 0;
    for (int row = 0; row < kRows; ++row) {
        const std::uint8_t* red_row = &pixels_[1][static_cast<std::size_t>(row * kSources)];
        for (int x = 0; x < kGlassHeight; ++x) {
            const Ink ink = glass_[static_cast<std::size_t>((kGlassHeight - 1 - x) * kGlassWidth + row)];
            if (ink == Ink::Red) continue;
            int bit = (option & 0x4) ? 0 : red_row[x] & 1;
            if (option & 0x8) bit ^= 1;
            differing += (ink == Ink::White) != (bit == 1);
        }
    }
    return differing;
}

// Each RAM shows through its option of 0x21: normal, bypass (0) or inverse.
// The pixels are read eight at a time, one byte each in a 64-bit word, and
// each is driven by arithmetic on its bits rather than by branches, so that a
// refresh costs a few operations a pixel, instrumented or not.
bool PanelModel::drive_glass(int mode, bool compare) {
    constexpr std::uint64_t kOnes = 0x0101010101010101;  // bit 0 of each byte: the pixel's bit
    static_assert(kSources >= (kGlassHeight + 7) / 8 * 8, "the last word of a row stays in the row");
    struct Through {
        std::uint64_t bit, invert, written;
    };
    const auto through = [](int option) {
        if (option & 0x4) return Through{0, 0, 0};  // bypass: 0 whatever the RAM holds, never read
        return Through{kOnes, (option & 0x8) ? kOnes : 0, kOnes << 1};
    };
    const Through bw = through(ram_options_[0] & 0x0F), red = through(ram_options_[0] >> 4);
    static constexpr Ink kFullInk[4] = {Ink::Black, Ink::White, Ink::Red, Ink::Red};  // by red << 1 | bw
    static constexpr Ink kPartialInk[2] = {Ink::Black, Ink::White};                   // by bw
    const bool partial = mode == 2;
    std::uint64_t unwritten = 0;

    for (int row = 0; row < kRows; ++row) {
        const std::uint8_t* bw_row = &pixels_[0][static_cast<std::size_t>(row * kSources)];
        const std::uint8_t* red_row = &pixels_[1][static_cast<std::size_t>(row * kSources)];
        Ink* column = &glass_[static_cast<std::size_t>((kGlassHeight - 1) * kGlassWidth + row)];  // x = 0
        // Pixels x0.. x0 + n - 1 (n at most 8; inlined, so that each call has
        // its constant n and its loops unroll); a row has kSources bytes, so
        // the word past the glass's last pixel is still in it.
        const auto drive = [&](int x0, int n) __attribute__((always_inline)) {
            std::uint64_t a = 0, b = 0;
            for (int k = 0; k < 8; ++k) {
                a |= std::uint64_t{bw_row[x0 + k]} << (8 * k);
                b |= std::uint64_t{red_row[x0 + k]} << (8 * k);
            }
            const std::uint64_t on_glass = ~std::uint64_t{0} >> (64 - 8 * n);
            unwritten |= ((~a & bw.written) | (~b & red.written)) & on_glass;
            const std::uint64_t bw_bits = (a & bw.bit) ^ bw.invert, red_bits = (b & red.bit) ^ red.invert;
            if (partial) {  // only pixels whose two bits differ change, unless all are driven
                const std::uint64_t changed = (compare ? bw_bits ^ red_bits : ~std::uint64_t{0}) & on_glass;
                if (changed == 0) return;
                for (int k = 0; k < n; ++k) {
                    Ink& ink = column[-(x0 + k) * kGlassWidth];
                    const auto old = static_cast<std::uint8_t>(ink);
                    const auto now = static_cast<std::uint8_t>(kPartialInk[(bw_bits >> (8 * k)) & 1]);
                    const auto keep = static_cast<std::uint8_t>(((changed >> (8 * k)) & 1) - 1);  // 0xFF or 0
                    ink = static_cast<Ink>((old & keep) | (now & ~keep));
                }
            } else {
                const std::uint64_t index = red_bits << 1 | bw_bits;
                for (int k = 0; k < n; ++k) column[-(x0 + k) * kGlassWidth] = kFullInk[(index >> (8 * k)) & 3];
            }
        };
        constexpr int kWholeWords = kGlassHeight / 8;
        for (int word = 0; word < kWholeWords; ++word) drive(8 * word, 8);
        drive(8 * kWholeWords, kGlassHeight % 8);
    }
    return unwritten != 0;
}

void PanelModel::note(NoteKind kind, std::string text, unsigned registers, int key) {
    for (PendingNote& pending : notes_) {
        if (pending.kind == kind && pending.key == key) {
            ++pending.count;
            pending.registers |= registers;
            return;
        }
    }
    notes_.push_back({kind, key, std::move(text), 1, registers});
}

void PanelModel::relied_on(unsigned registers) {
    if (const unsigned kept = registers & kept_across_reset_) note(NoteKind::KeptAcrossReset, {}, kept);
}

void PanelModel::report_notes() {
    for (PendingNote& pending : notes_) {
        if (pending.kind == NoteKind::KeptAcrossReset) {
            pending.text = "registers of cmd";
            for (std::size_t i = 0; i < kRegisters.size(); ++i)
                if (pending.registers & (1u << i)) pending.text += " " + hex_byte(kRegisters[i]);
            pending.text += " set before a reset pulse and relied on after it (kept, assumed)";
        }
        observer_.note(std::move(pending.text), pending.count);
    }
    notes_.clear();
}

}  // namespace vboard::detail
