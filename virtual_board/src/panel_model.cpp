// The controller model of the virtual board.
//
// Wires: a byte reaches the controller only while chip select is low; the
// data/command level sampled with it makes it a command (0) or data (1), and
// data bytes belong to the last command. While the reset line is low the
// controller is held in reset; the rising edge ends a reset pulse and wakes a
// sleeping panel. Registers (windows, counters, scan direction, refresh control
// byte) and both RAMs survive a reset pulse: there are no power-on defaults
// beyond the zeroes of a fresh board.
//
// Memory: two RAMs, the 0x24 RAM and the 0x26 RAM, each 16 byte columns by 250
// rows, written by the data bytes after command 0x24 or 0x26 at the column and
// row counters.
//   - 0x44 sets the column window (first, last), 0x45 the row window (first
//     low, high, last low, high), 0x4E the column counter, 0x4F the row counter
//     (low, high). Row values are 9 bits: low byte + 256 * (bit 0 of the high
//     byte), so the partial-window stream's high byte 0xF9 counts as 1.
//   - 0x11 sets the scan direction: bit 0 set, columns count upward, clear,
//     downward; bit 1 set, rows count upward, clear, downward.
//   - After each byte: if the column counter was at the window's last column it
//     returns to the window's first column and the row steps; otherwise the
//     column steps. When the row steps: if it was at the window's last row it
//     returns to the window's first row; otherwise it steps in its direction.
//     A counter outside its window just keeps stepping until it meets the
//     window's last value.
//   - The column counter is 8 bits and the row counter 9 bits; stepping past 0
//     or past the top wraps around within those widths (column 0 down gives
//     255, row 0 down gives 511). A byte at column > 15 or row > 249 is dropped
//     (the counters still step).
//   - Bit layout on the glass: source positions X = 0..127 across (0..121 on
//     the glass), gate rows 0..249 along. A byte written at column c while
//     columns count upward puts its bit b (b = 0 the MSB) at X = 8c + b; while
//     they count downward, at X = 8c + 7 - b. The stored bytes (ram24(),
//     ram26()) are kept as written; a per-pixel image of each RAM is kept
//     alongside, laid out by that rule at write time.
//   - The landscape glass picture has pixel (x, y) = (gate row, 121 - X).
//
// Refresh: 0x22 sets the control byte, 0x20 runs the refresh it selects.
//   - Bit 0x04 clear: the glass does not change (0xB1, 0x91).
//   - Bit 0x04 set, 0x08 set: partial black/white update (0xFF). Every pixel
//     whose 0x24 bit differs from its 0x26 bit turns white (0x24 bit 1) or
//     black (0); then the 0x26 RAM takes the contents of the 0x24 RAM.
//   - Bit 0x04 set, 0x08 clear: full colour refresh (0xF7, 0xC7, 0xF4). Every
//     pixel is red where its 0x26 bit is 1, else black where its 0x24 bit is
//     0, else white.
//   0x12 and every 0x20 raise busy for the next `busy_reads` reads of the busy
//   line (then it reads 0). Bytes sent while busy is high are flagged but still
//   taken.
//
// Sleep: 0x10 with a data byte whose low two bits are not 0 (0x01 in this
// system) puts the panel to sleep; it ignores every byte until a reset pulse.
//
// Protocol checks, each a "violation" event: a byte lost to chip select; a
// byte sent while reset is low, while asleep (both ignored) or while busy; a
// data byte with no command; a command outside the vocabulary; a wrong number
// of data bytes for a command of fixed length, found when the next command
// arrives, when a reset pulse begins, or at the end of the run.
#include "panel_model.h"

#include <cstdio>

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
        if (selected) trace_.add(data ? EventKind::Data : EventKind::Cmd, value);
        return;
    }
    if (!selected) {
        trace_.violation("byte " + hex_byte(value) + " lost: chip select high");
        return;
    }
    trace_.add(data ? EventKind::Data : EventKind::Cmd, value);
    if (!reset_level_) {
        trace_.violation(byte_text(kind, value) + " while reset low");
        return;
    }
    if (asleep_) {
        trace_.violation(byte_text(kind, value) + " while asleep");
        return;
    }
    if (busy()) trace_.violation(byte_text(kind, value) + " while busy");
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
    trace_.violation("cmd " + hex_byte(static_cast<std::uint32_t>(cmd_)) + " had " + std::to_string(data_count_) +
                     " data bytes, expects " + std::to_string(expected_count_));
}

void PanelModel::command(std::uint8_t cmd) {
    check_data_count();
    cmd_ = cmd;
    expected_count_ = data_count_of(cmd);
    data_count_ = 0;
    if (expected_count_ == kUnknownCommand) {
        trace_.violation("cmd " + hex_byte(cmd) + " outside the vocabulary");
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
        trace_.violation(byte_text("data", value) + " with no command");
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

    char name[32];
    std::snprintf(name, sizeof name, "refresh-%03d.png", refresh_count());
    if (!config_.out_dir.empty() && !write_png(config_.out_dir + "/" + name, glass_))
        std::fprintf(stderr, "virtual board: cannot write %s/%s\n", config_.out_dir.c_str(), name);
    trace_.add(EventKind::Refresh, control_, name);
}

}  // namespace vboard::detail
