// The controller model of the virtual board, in short: bytes count only while
// chip select is low, the data/command level makes each a command or data for
// the last command; two RAMs (0x24, 0x26) of 16 byte columns by 250 rows are
// written at column and row counters that step inside the windows 0x44/0x45 in
// the directions of 0x11; 0x20 runs the refresh that 0x22's control byte
// selects (full colour, partial black/white, or none) and, like 0x12, raises
// busy for a few reads; 0x10 puts the panel to sleep until a reset pulse.
// Every departure from the protocol is reported as a violation. The full
// description, with every rule and check, is in virtual_board/README.md
// ("The controller model").
#include "model/panel_model.h"

namespace vboard::detail {

namespace {

struct CommandSpec {
    std::uint8_t cmd;
    int data_count;  // -1: any number
};

constexpr std::array<CommandSpec, 16> kVocabulary{{
    {0x01, 3},
    {0x10, 1},
    {0x11, 1},
    {0x12, 0},
    {0x18, 1},
    {0x1A, 2},
    {0x20, 0},
    {0x21, 2},
    {0x22, 1},
    {0x24, -1},
    {0x26, -1},
    {0x3C, 1},
    {0x44, 2},
    {0x45, 4},
    {0x4E, 1},
    {0x4F, 2},
}};

constexpr int kUnknownCommand = -2;

int data_count_of(std::uint8_t cmd) {
    for (const auto& spec : kVocabulary)
        if (spec.cmd == cmd) return spec.data_count;
    return kUnknownCommand;
}

std::string byte_text(const char* kind, std::uint8_t value) { return std::string(kind) + " " + hex_byte(value); }

// A 9-bit row value with its high part taken from the low bit of `high`.
std::uint16_t with_high_byte(std::uint16_t row, std::uint8_t high) {
    return static_cast<std::uint16_t>((row & 0xFF) | (high & 1) << 8);
}

}  // namespace

void PanelModel::power_on(const Config& config) {
    config_ = config;
    ram_ = {};
    pixels_ = {};
    glass_.fill(Ink::White);
    refresh_glasses_.clear();
    scan_ = control_ = 0;
    col_first_ = col_last_ = col_ = 0;
    row_first_ = row_last_ = row_ = 0;
    cmd_ = -1;
    expected_count_ = 0;
    data_count_ = 0;
    ram_target_ = 0;
    reset_level_ = true;
    asleep_ = false;
    busy_reads_left_ = 0;
}

void PanelModel::set_reset(bool level) {
    if (!config_.present || level == reset_level_) return;
    reset_level_ = level;
    if (!level) {
        // A reset pulse begins: the command in progress ends here.
        check_data_count();
        cmd_ = -1;
    } else {
        asleep_ = false;
        busy_reads_left_ = 0;
    }
}

void PanelModel::clock_byte(std::uint8_t value, bool data, bool selected) {
    const char* kind = data ? "data" : "cmd";
    if (!config_.present) {
        if (selected) observer_.byte_received(data, value);
        return;
    }
    if (!selected) {
        observer_.violation("byte " + hex_byte(value) + " lost: chip select high");
        return;
    }
    observer_.byte_received(data, value);
    if (!reset_level_) {
        observer_.violation(byte_text(kind, value) + " while reset low");
        return;
    }
    if (asleep_) {
        observer_.violation(byte_text(kind, value) + " while asleep");
        return;
    }
    if (busy()) observer_.violation(byte_text(kind, value) + " while busy");
    if (data)
        this->data(value);
    else
        command(value);
}

bool PanelModel::read_busy() {
    if (config_.stuck_busy) return true;
    if (busy_reads_left_ > 0) {
        --busy_reads_left_;
        return true;
    }
    return false;
}

void PanelModel::finish() {
    if (!config_.present) return;
    check_data_count();
    cmd_ = -1;
}

void PanelModel::check_data_count() {
    if (cmd_ < 0 || expected_count_ < 0 || data_count_ == expected_count_) return;
    observer_.violation("cmd " + hex_byte(static_cast<std::uint32_t>(cmd_)) + " had " + std::to_string(data_count_) +
                        " data bytes, expects " + std::to_string(expected_count_));
}

void PanelModel::command(std::uint8_t cmd) {
    check_data_count();
    cmd_ = cmd;
    expected_count_ = data_count_of(cmd);
    data_count_ = 0;
    if (expected_count_ == kUnknownCommand) {
        observer_.violation("cmd " + hex_byte(cmd) + " outside the vocabulary");
        return;
    }
    switch (cmd) {
        case 0x12: busy_reads_left_ = config_.busy_reads; break;
        case 0x20:
            refresh();
            busy_reads_left_ = config_.busy_reads;
            break;
        case 0x24: ram_target_ = 0; break;
        case 0x26: ram_target_ = 1; break;
        default: break;
    }
}

void PanelModel::data(std::uint8_t value) {
    if (cmd_ < 0) {
        observer_.violation(byte_text("data", value) + " with no command");
        return;
    }
    const int index = data_count_++;
    switch (cmd_) {
        case 0x10:
            if (index == 0 && (value & 0x03) != 0) asleep_ = true;
            break;
        case 0x11:
            if (index == 0) scan_ = value;
            break;
        case 0x22:
            if (index == 0) control_ = value;
            break;
        case 0x44:
            if (index == 0) col_first_ = value;
            if (index == 1) col_last_ = value;
            break;
        case 0x45:
            if (index == 0) row_first_ = value;
            if (index == 1) row_first_ = with_high_byte(row_first_, value);
            if (index == 2) row_last_ = value;
            if (index == 3) row_last_ = with_high_byte(row_last_, value);
            break;
        case 0x4E:
            if (index == 0) col_ = value;
            break;
        case 0x4F:
            if (index == 0) row_ = value;
            if (index == 1) row_ = with_high_byte(row_, value);
            break;
        case 0x24:
        case 0x26: write_ram(value); break;
        default: break;
    }
}

void PanelModel::write_ram(std::uint8_t value) {
    if (col_ < kColumns && row_ < kRows) {
        ram_[ram_target_][row_ * kColumns + col_] = value;
        std::uint8_t* pixels = &pixels_[ram_target_][row_ * kSources + 8 * col_];
        const bool upward = scan_ & 0x01;
        for (int b = 0; b < 8; ++b) pixels[upward ? b : 7 - b] = (value >> (7 - b)) & 1;
    }
    step_counters();
}

void PanelModel::step_counters() {
    if (col_ != col_last_) {
        col_ = static_cast<std::uint8_t>((scan_ & 0x01) ? col_ + 1 : col_ - 1);
        return;
    }
    col_ = col_first_;
    if (row_ == row_last_)
        row_ = row_first_;
    else
        row_ = static_cast<std::uint16_t>(((scan_ & 0x02) ? row_ + 1 : row_ - 1) & 0x1FF);
}

void PanelModel::refresh() {
    if (!(control_ & 0x04)) return;
    const PixelRam& bw = pixels_[0];
    const PixelRam& red = pixels_[1];
    const bool partial = control_ & 0x08;
    for (int row = 0; row < kRows; ++row) {
        for (int x = 0; x < kGlassHeight; ++x) {
            const int i = row * kSources + x;
            Ink& ink = glass_[(kGlassHeight - 1 - x) * kGlassWidth + row];
            if (partial) {
                if (bw[i] != red[i]) ink = bw[i] ? Ink::White : Ink::Black;
            } else {
                ink = red[i] ? Ink::Red : bw[i] ? Ink::White : Ink::Black;
            }
        }
    }
    if (partial) {
        ram_[1] = ram_[0];
        pixels_[1] = pixels_[0];
    }
    refresh_glasses_.push_back(glass_);
    observer_.refreshed(control_, glass_);
}

}  // namespace vboard::detail
