// The panel and its controller as the board's wires reach them (summary at
// the top of panel_model.cpp, with the files that hold each group of rules;
// full description in virtual_board/README.md).
// Pure: it keeps no files, reads no environment and no clock; what happens on
// the wires it reports to a PanelObserver, and the board records and writes it.
// Its clock is modelled: the board advances it (bytes, pauses) and the panel
// adds its busy periods.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "model/panel_settings.h"
#include "model/panel_types.h"

namespace vboard::detail {

// What the panel reports as it happens, in order.
class PanelObserver {
  public:
    // A byte reached the panel (chip select low), as a command or data byte.
    virtual void byte_received(bool data, std::uint8_t value) = 0;
    // A protocol check failed; `text` says which ("cmd 12 while asleep"), or
    // is empty when wants_violation_texts() says no text is wanted.
    virtual void violation(std::string text) = 0;
    // Whether violations come with their texts; without, a violation costs
    // no formatting (a run that keeps no trace and writes no wire.log).
    virtual bool wants_violation_texts() const { return true; }
    // A refresh drove the glass with control byte `control`; `glass` is the
    // glass after it, refresh_glasses() already holds it (if it keeps it).
    virtual void refreshed(std::uint8_t control, const Glass& glass) = 0;
    // Something the stream relies on that the datasheet leaves undefined or
    // the model only assumes, `count` times in the refresh cycle that just
    // ended; each kind is reported once per cycle.
    virtual void note(std::string text, int count) = 0;

  protected:
    ~PanelObserver() = default;
};

class PanelModel {
  public:
    struct Config {
        bool present = true;        // false: nothing on the wires
        bool stuck_busy = false;    // busy never falls
        int busy_reads = 3;         // reads that see busy high before it falls (without busy_in_time)
        bool busy_in_time = false;  // busy falls only when the modelled clock reaches its end
        unsigned switches = 0;      // ModelSwitch bits
        BusyDurations durations{};
        // A capture of a real panel: busy is its captured line (set_busy_line).
        bool busy_from_line = false;
        // refresh_glasses() keeps the glass of the first this many refreshes
        // (a long capture's replay keeps only what its contact sheet shows).
        std::size_t kept_glasses = static_cast<std::size_t>(-1);
    };

    // One byte on the 8 Mbit/s bus: eight bits of 125 ns.
    static constexpr std::int64_t kByteNs = 1000;

    explicit PanelModel(PanelObserver& observer) : observer_(observer) {}

    // Power off and on: RAMs never written, registers at their power-on
    // values, glass white, awake, the clock at 0.
    void power_on(const Config& config);

    // The reset level the panel sees now (1 released, 0 held in reset).
    void set_reset(bool level);
    // One byte clocked on the bus; `data` is the data/command level sampled with
    // it, `selected` whether chip select was low for it.
    void clock_byte(std::uint8_t value, bool data, bool selected);
    // One read of the busy line by the board: 1 busy, 0 ready. Only meaningful
    // while the panel is present. A busy period ends when the modelled clock
    // reaches its end or, with counted reads, at its last counted read, which
    // moves the clock to the period's end.
    bool read_busy();
    // The level the panel drives on the busy line now.
    bool busy() const;
    // With Config::busy_from_line, the busy line as a capture shows it: busy
    // (awake) is this level instead of the modelled periods, which then only
    // say which command raised it.
    void set_busy_line(bool high) { busy_line_ = high; }
    // Nanoseconds of the modelled clock until busy falls by itself: 0 when
    // the next read may see it fall (counted reads), -1 when it will not fall
    // without the program (not busy, stuck busy, asleep).
    std::int64_t busy_falls_in_ns() const;
    // The run ends: a command still collecting data is checked, the notes of
    // the last cycle are reported.
    void finish();

    // The modelled clock, in nanoseconds from power-on; it never goes back.
    std::int64_t now_ns() const { return now_ns_; }
    void advance_to(std::int64_t ns) {
        if (ns > now_ns_) now_ns_ = ns;
    }
    void advance(std::int64_t ns) { advance_to(now_ns_ + ns); }

    bool present() const { return config_.present; }
    bool asleep() const { return asleep_; }
    const Ram& ram24() const { return ram_[0]; }
    const Ram& ram26() const { return ram_[1]; }
    const Glass& glass() const { return glass_; }
    const std::vector<Glass>& refresh_glasses() const { return refresh_glasses_; }
    int refresh_count() const { return refresh_count_; }
    // The source output mode of 0x21's second byte: true S8..S167, false S0..S175.
    bool narrow_sources() const { return (ram_options_[1] & 0x80) != 0; }

    // The sensor's reading, in the temperature register's 1/16 degree units.
    static constexpr std::uint16_t kSensorTemperature = 25 * 16;

  private:
    static constexpr int kRows = 250;
    static constexpr int kColumns = 16;
    static constexpr int kSources = 128;  // source positions per gate row; 122 are on the glass
    // One entry per pixel: bit 0 the pixel's bit, bit 1 set once written.
    using PixelRam = std::array<std::uint8_t, kRows * kSources>;

    enum class NoteKind {
        ControlOutsideTable,
        NotModelled,
        SensorValue,
        Ghosts,
        CounterOutsideWindow,
        RowOutsideRam,
        NoWaveform,
        WaveformTemperature,
        SourceMode,
        NeverWritten,
        KeptAcrossReset,
    };
    struct PendingNote {
        NoteKind kind;
        int key;  // tells notes of one kind apart (NotModelled: the command)
        std::string text;
        int count;
        unsigned registers;  // KeptAcrossReset: the registers relied on
    };
    struct Waveform {
        bool loaded = false;
        int mode = 1;  // the display mode it drives; 0: both (written by the program with 0x32)
        std::uint16_t temperature = 0;
        bool sensed = false;  // the temperature was the sensor's reading
    };

    // The bytes on the wire, dispatched through the command table
    // (panel_model.cpp).
    void command(std::uint8_t cmd);
    void data(std::uint8_t value);
    void check_data_count();
    // The rules of one command: what its code does when it comes, and what
    // each of its data bytes does (`index` from 0); either may be absent.
    using CommandRule = void (PanelModel::*)();
    using DataRule = void (PanelModel::*)(int index, std::uint8_t value);
    struct Rules {
        CommandRule on_command = nullptr;
        DataRule on_data = nullptr;
    };
    // The rules of the command table's row `row`.
    static const Rules& rules_of(std::size_t row);

    // The RAMs and their counters (ram_and_counters.cpp).
    void data_entry_mode(int index, std::uint8_t value);  // 0x11
    void ram_x_window(int index, std::uint8_t value);     // 0x44
    void ram_y_window(int index, std::uint8_t value);     // 0x45
    void ram_x_counter(int index, std::uint8_t value);    // 0x4E
    void ram_y_counter(int index, std::uint8_t value);    // 0x4F
    void start_ram_write();                               // 0x24, 0x26
    void write_ram(int index, std::uint8_t value);        // their data
    void step_counters();
    void check_column(std::uint8_t value);
    void row_outside_ram(const std::string& what, bool beyond, std::uint8_t high_bytes);

    // The display update (display_update.cpp).
    void driver_output_control(int index, std::uint8_t value);       // 0x01
    void temperature_sensor_control(int index, std::uint8_t value);  // 0x18
    void write_temperature_register(int index, std::uint8_t value);  // 0x1A
    void display_update_control_1(int index, std::uint8_t value);    // 0x21
    void display_update_control_2(int index, std::uint8_t value);    // 0x22
    void write_lut_register(int index, std::uint8_t value);          // 0x32
    void write_display_option(int index, std::uint8_t value);        // 0x37
    void border_waveform_control(int index, std::uint8_t value);     // 0x3C
    void activate();                                                 // 0x20
    bool display(std::uint8_t control);
    // A display's effect on the glass and on the 0x26 RAM (glass_drive.cpp).
    void update_glass(std::uint8_t control, int mode);
    // The glass driven from the RAMs in display mode `mode` (mode 2: only the
    // pixels whose two bits differ, unless not `compare`); true if a RAM
    // shown was never written at a pixel on the glass.
    bool drive_glass(int mode, bool compare);
    // Pixels on the glass, black or white, that the 0x26 RAM (through its
    // option of 0x21) shows otherwise: what a mode-2 update compares against.
    int old_picture_differences() const;
    // Power and reset (power_and_reset.cpp).
    void registers_to_power_on();
    void wake();
    void software_reset();                                // 0x12
    void deep_sleep_mode(int index, std::uint8_t value);  // 0x10
    // Busy time (busy_time.cpp).
    void start_busy(std::int64_t duration_ns);
    // The notes of a refresh cycle (notes.cpp).
    void note(NoteKind kind, std::string text, unsigned registers = 0, int key = 0);
    void relied_on(unsigned registers);
    void report_notes();
    // Whether the assumption that switch `flip` turns holds in this run.
    bool assumes(ModelSwitch flip) const { return (config_.switches & flip) == 0; }
    bool switched(ModelSwitch flip) const { return !assumes(flip); }
    // Reports a violation, its text made by `text()` only when wanted.
    template <class Text>
    void report(Text&& text) {
        observer_.violation(observer_.wants_violation_texts() ? text() : std::string());
    }

    PanelObserver& observer_;
    Config config_;

    std::array<Ram, 2> ram_{};
    std::array<PixelRam, 2> pixels_{};
    Glass glass_{};
    std::vector<Glass> refresh_glasses_;  // of the first Config::kept_glasses refreshes
    int refresh_count_ = 0;

    // Registers, set by their commands.
    std::uint8_t scan_ = 0;
    std::uint8_t control_ = 0;
    std::uint8_t col_first_ = 0, col_last_ = 0, col_ = 0;
    std::uint16_t row_first_ = 0, row_last_ = 0, row_ = 0;
    std::uint16_t gates_ = 0;
    std::uint8_t sensor_ = 0;
    std::uint8_t border_ = 0;
    std::uint16_t temperature_ = 0;
    bool temperature_sensed_ = false;  // the temperature register holds the sensor's reading
    std::array<std::uint8_t, 2> ram_options_{};
    std::array<std::uint8_t, 10> display_option_{};  // 0x37: byte F bit 6 is the RAM ping-pong of mode 2
    // Registers the program has set (bits of the register table), and those of
    // them it set before the last reset pulse and has not set since.
    unsigned set_by_program_ = 0;
    unsigned kept_across_reset_ = 0;
    bool temperature_asked_ = false;  // 0x1A written since power-on or the registers' last reset
    std::uint16_t asked_temperature_ = 0;

    // The analog side, set by the bits of 0x22 as 0x20 runs them.
    bool clock_on_ = false;
    bool analog_on_ = false;
    Waveform waveform_;
    bool shown_narrow_sources_ = false;  // the source output mode at the last display

    // Command decoding.
    int cmd_ = -1;            // the command the next data bytes belong to; -1 none
    int expected_count_ = 0;  // its fixed data count, -1 any, -2 unknown command
    int data_count_ = 0;
    DataRule data_rule_ = nullptr;        // what its data bytes do
    int ram_target_ = 0;                  // 0: 0x24 RAM, 1: 0x26 RAM
    std::array<std::uint8_t, 4> data_{};  // the first data bytes of the command

    bool reset_level_ = true;
    bool asleep_ = false;
    int busy_reads_left_ = 0;
    std::int64_t busy_until_ns_ = 0;
    bool busy_activation_ = false;  // the busy period is a 0x20's
    bool busy_line_ = false;        // the captured busy line (Config::busy_from_line)
    std::int64_t now_ns_ = 0;

    std::vector<PendingNote> notes_;
};

}  // namespace vboard::detail
