// The RAMs and their counters: the data entry mode of 0x11 (P 23/46), the
// windows of 0x44 and 0x45 (P 31/46), the counters of 0x4E and 0x4F
// (P 33/46), the writes of 0x24 and 0x26 (P 26/46, P 27/46) and the counters'
// steps after each byte (P 37/46, P 38/46).
#include <algorithm>

#include "model/panel_model.h"
#include "model/registers.h"

namespace vboard::detail {

namespace {

constexpr int kLastRamColumn = 0x15;         // RAM byte columns 0..21 (176 sources)
constexpr std::uint8_t kColumnField = 0x3F;  // the 6-bit X fields of 0x44 and 0x4E

bool inside(int value, int first, int last) { return value >= std::min(first, last) && value <= std::max(first, last); }

}  // namespace

void PanelModel::data_entry_mode(int index, std::uint8_t value) {
    if (index == 0) scan_ = value;
}

void PanelModel::ram_x_window(int index, std::uint8_t value) {
    check_column(value);
    if (index == 0) col_first_ = value & kColumnField;
    if (index == 1) col_last_ = value & kColumnField;
}

void PanelModel::ram_y_window(int index, std::uint8_t value) {
    if (index == 0) row_first_ = value;
    if (index == 1) row_first_ = with_high_byte(row_first_, value);
    if (index == 2) row_last_ = value;
    if (index == 3) {
        row_last_ = with_high_byte(row_last_, value);
        row_outside_ram("cmd 45 row window " + std::to_string(row_first_) + ".." + std::to_string(row_last_),
                        row_first_ > kLastRamRow || row_last_ > kLastRamRow, data_[1] | value);
    }
}

void PanelModel::ram_x_counter(int index, std::uint8_t value) {
    if (index == 0) {
        check_column(value);
        col_ = value & kColumnField;
    }
}

void PanelModel::ram_y_counter(int index, std::uint8_t value) {
    if (index == 0) row_ = value;
    if (index == 1) {
        row_ = with_high_byte(row_, value);
        row_outside_ram("cmd 4F row counter " + std::to_string(row_), row_ > kLastRamRow, value);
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

// 0x24 or 0x26: the RAM its data goes to, from counters that should lie in
// their windows ("otherwise undesirable image will be displayed", P 38/46).
void PanelModel::start_ram_write() {
    ram_target_ = cmd_ == 0x24 ? 0 : 1;
    relied_on(kRamWriteRegisters);
    const bool col_inside = inside(col_, col_first_, col_last_);
    const bool row_inside = inside(row_, row_first_, row_last_);
    if (col_inside && row_inside) return;
    std::string where = !col_inside ? "column " + std::to_string(col_) + " outside " + std::to_string(col_first_) +
                                          ".." + std::to_string(col_last_)
                                    : "row " + std::to_string(row_) + " outside " + std::to_string(row_first_) +
                                          ".." + std::to_string(row_last_);
    note(NoteKind::CounterOutsideWindow,
         "cmd " + hex_byte(static_cast<std::uint32_t>(cmd_)) + " writes from a counter outside its window (" + where +
             (assumes(kModelCounterToWindowStart) ? "); it steps until it meets the window's end (assumed)"
                                                  : "); it moves to the window's start at its first step (assumed)"));
}

void PanelModel::write_ram(int, std::uint8_t value) {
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

}  // namespace vboard::detail
