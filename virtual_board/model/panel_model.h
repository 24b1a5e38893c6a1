// The panel and its controller as the board's wires reach them (summary at
// the top of panel_model.cpp, full description in virtual_board/README.md).
// Pure: it keeps no files, reads no environment and no clock; what happens on
// the wires it reports to a PanelObserver, and the board records and writes it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "model/panel_types.h"

namespace vboard::detail {

// What the panel reports as it happens, in order.
class PanelObserver {
  public:
    // A byte reached the panel (chip select low), as a command or data byte.
    virtual void byte_received(bool data, std::uint8_t value) = 0;
    // A protocol check failed; `text` says which ("cmd 12 while asleep").
    virtual void violation(std::string text) = 0;
    // A refresh drove the glass with control byte `control`; `glass` is the
    // glass after it, refresh_glasses() already holds it.
    virtual void refreshed(std::uint8_t control, const Glass& glass) = 0;

  protected:
    ~PanelObserver() = default;
};

class PanelModel {
  public:
    struct Config {
        bool present = true;      // false: nothing on the wires
        bool stuck_busy = false;  // busy never falls
        int busy_reads = 3;
    };

    explicit PanelModel(PanelObserver& observer) : observer_(observer) {}

    // Power off and on: RAMs zero, registers zero, glass white, awake.
    void power_on(const Config& config);

    // The reset level the panel sees now (1 released, 0 held in reset).
    void set_reset(bool level);
    // One byte clocked on the bus; `data` is the data/command level sampled with
    // it, `selected` whether chip select was low for it.
    void clock_byte(std::uint8_t value, bool data, bool selected);
    // One read of the busy line by the board: 1 busy, 0 ready. Only meaningful
    // while the panel is present.
    bool read_busy();
    // The level the panel drives on the busy line now.
    bool busy() const { return config_.stuck_busy || busy_reads_left_ > 0; }
    // The run ends: a command still collecting data is checked.
    void finish();

    bool present() const { return config_.present; }
    bool asleep() const { return asleep_; }
    const Ram& ram24() const { return ram_[0]; }
    const Ram& ram26() const { return ram_[1]; }
    const Glass& glass() const { return glass_; }
    const std::vector<Glass>& refresh_glasses() const { return refresh_glasses_; }
    int refresh_count() const { return static_cast<int>(refresh_glasses_.size()); }

  private:
    static constexpr int kRows = 250;
    static constexpr int kColumns = 16;
    static constexpr int kSources = 128;                          // source positions per gate row; 122 are on the glass
    using PixelRam = std::array<std::uint8_t, kRows * kSources>;  // 1 set bit, 0 clear

    void command(std::uint8_t cmd);
    void data(std::uint8_t value);
    void check_data_count();
    void write_ram(std::uint8_t value);
    void step_counters();
    void refresh();

    PanelObserver& observer_;
    Config config_;

    std::array<Ram, 2> ram_{};
    std::array<PixelRam, 2> pixels_{};
    Glass glass_{};
    std::vector<Glass> refresh_glasses_;

    // Registers; they survive a reset pulse.
    std::uint8_t scan_ = 0;
    std::uint8_t control_ = 0;
    std::uint8_t col_first_ = 0, col_last_ = 0, col_ = 0;
    std::uint16_t row_first_ = 0, row_last_ = 0, row_ = 0;

    // Command decoding.
    int cmd_ = -1;            // the command the next data bytes belong to; -1 none
    int expected_count_ = 0;  // its fixed data count, -1 any, -2 unknown command
    int data_count_ = 0;
    int ram_target_ = 0;  // 0: 0x24 RAM, 1: 0x26 RAM

    bool reset_level_ = true;
    bool asleep_ = false;
    int busy_reads_left_ = 0;
};

}  // namespace vboard::detail
