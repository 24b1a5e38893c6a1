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
//
// This file takes the bytes off the wire and hands each command and data
// byte to its rules through the command table; the rules are grouped by what
// they govern, each group with its datasheet pages:
//   ram_and_counters.cpp  0x11, 0x24, 0x26, 0x44, 0x45, 0x4E, 0x4F (P 23, 26-27, 31, 33, 37-38)
//   display_update.cpp    0x01, 0x18, 0x1A, 0x20, 0x21, 0x22, 0x32, 0x37, 0x3C (P 20, 24-26, 29-31, 39)
//   glass_drive.cpp       what a display does to the glass and the 0x26 RAM (P 13, 30)
//   power_and_reset.cpp   power-on values, the reset pulse, 0x10, 0x12 (P 8, 20-33, 23, 41)
//   busy_time.cpp         the busy line and its periods (P 39)
//   notes.cpp             the notes of a refresh cycle
#include "model/panel_model.h"

#include "model/command_table.h"
#include "model/registers.h"

namespace vboard::detail {

namespace {

constexpr int kUnknownCommand = -2;  // expected_count_ of a code outside the command table

std::string byte_text(const char* kind, std::uint8_t value) { return std::string(kind) + " " + hex_byte(value); }

}  // namespace

// The rules of each row of the command table. Every command the table marks
// modelled has a row here, and every row here is a command of the table; a
// command that sets a register is marked as set by its first data byte
// before its data rule runs.
const PanelModel::Rules& PanelModel::rules_of(std::size_t row) {
    struct Entry {
        std::uint8_t code;
        Rules rules;
    };
    static constexpr Entry kEntries[] = {
        {0x01, {nullptr, &PanelModel::driver_output_control}},
        {0x10, {nullptr, &PanelModel::deep_sleep_mode}},
        {0x11, {nullptr, &PanelModel::data_entry_mode}},
        {0x12, {&PanelModel::software_reset, nullptr}},
        {0x18, {nullptr, &PanelModel::temperature_sensor_control}},
        {0x1A, {nullptr, &PanelModel::write_temperature_register}},
        {0x20, {&PanelModel::activate, nullptr}},
        {0x21, {nullptr, &PanelModel::display_update_control_1}},
        {0x22, {nullptr, &PanelModel::display_update_control_2}},
        {0x24, {&PanelModel::start_ram_write, &PanelModel::write_ram}},
        {0x26, {&PanelModel::start_ram_write, &PanelModel::write_ram}},
        {0x32, {nullptr, &PanelModel::write_lut_register}},  // not modelled but for the waveform it loads
        {0x37, {nullptr, &PanelModel::write_display_option}},
        {0x3C, {nullptr, &PanelModel::border_waveform_control}},
        {0x44, {nullptr, &PanelModel::ram_x_window}},
        {0x45, {nullptr, &PanelModel::ram_y_window}},
        {0x4E, {nullptr, &PanelModel::ram_x_counter}},
        {0x4F, {nullptr, &PanelModel::ram_y_counter}},
        {0x7F, {nullptr, nullptr}},  // NOP
    };
    static constexpr auto kByRow = [] {
        std::array<Rules, kCommandTable.size()> by_row{};
        for (const Entry& entry : kEntries) by_row[static_cast<std::size_t>(kCommandIndex[entry.code])] = entry.rules;
        return by_row;
    }();
    static_assert(
        [] {
            std::array<bool, kCommandTable.size()> listed{};
            for (const Entry& entry : kEntries) {
                const int i = kCommandIndex[entry.code];
                if (i < 0 || listed[static_cast<std::size_t>(i)]) return false;
                listed[static_cast<std::size_t>(i)] = true;
            }
            for (std::size_t i = 0; i < kCommandTable.size(); ++i)
                if (kCommandTable[i].use == CommandUse::Modelled && !listed[i]) return false;
            return true;
        }(),
        "each modelled command has its rules, once, and each command with rules is in the table");
    return kByRow[row];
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
    data_rule_ = nullptr;
    const int row = kCommandIndex[cmd];
    if (row < 0) {
        expected_count_ = kUnknownCommand;
        report([&] { return "cmd " + hex_byte(cmd) + " is not in the datasheet's command table"; });
        return;
    }
    const CommandSpec& spec = kCommandTable[static_cast<std::size_t>(row)];
    expected_count_ = spec.data_count;
    if (spec.use != CommandUse::Modelled)
        note(NoteKind::NotModelled, "cmd " + hex_byte(cmd) + " (" + spec.name + ") is not modelled", 0, cmd);
    const Rules& rules = rules_of(static_cast<std::size_t>(row));
    data_rule_ = rules.on_data;
    if (rules.on_command != nullptr) (this->*rules.on_command)();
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
    if (data_rule_ != nullptr) (this->*data_rule_)(index, value);
}

}  // namespace vboard::detail
