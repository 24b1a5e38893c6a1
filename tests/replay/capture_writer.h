// Small captures of the panel's lines for the replay tests, written as a
// logic analyser or a simulator would write them: the SPI transfers, reset
// pulses, the busy line and unknown values, each with timing of the test's
// choice (faults included), in one of three dialects of Value Change Dump.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace replay_test {

enum class Dialect {
    Board,    // the virtual board's: 1 ns, one-character ids, $dumpvars, names SCLK..BUSY
    GtkWave,  // a simulator's through GTKWave: 10 ps, multi-character ids, b changes,
              // x in $dumpvars, $comment and $dumpall among the changes, names D0..D5
    Sigrok,   // sigrok-cli's: its META line and acquisition comment, values on the timestamp's line
};

// The --map a capture of this dialect needs ("" when its names are the panel's).
std::string map_for(Dialect dialect);

// The timing of one transfer, in ps: the clock's period and high part, and
// chip select around it.
struct Spi {
    std::int64_t period = 125'000;  // 8 MHz
    std::int64_t high = 63'000;
    std::int64_t cs_setup = 62'000;  // CS fall to the first rise
    std::int64_t cs_hold = 100'000;  // last fall to CS rise
    std::int64_t cs_high = 200'000;  // CS rise to the next transfer's fall
};

class CaptureWriter {
  public:
    // `sample_ps`: the sigrok dialect's sample period (its comment's rate).
    explicit CaptureWriter(Dialect dialect, std::int64_t sample_ps = 1000);

    // When a transfer's edges fell.
    struct Times {
        std::int64_t cs_fell, second_rise, eighth_rise, cs_rose;
    };
    // One byte in one chip select, with data/command `data` (set as CS falls).
    Times byte(std::uint8_t value, bool data, const Spi& spi = {});
    void command(std::uint8_t cmd, std::initializer_list<std::uint8_t> data = {}, const Spi& spi = {});
    // The first `bits` bits of `value`, then CS rises; when it rose.
    std::int64_t cut_byte(std::uint8_t value, int bits, const Spi& spi = {});
    // RST low for `low_ps`; when it fell.
    std::int64_t reset_pulse(std::int64_t low_ps);
    // BUSY high for `ps` (negative: to the end of the capture); with `wait`
    // the capture goes on after it falls, otherwise at once.
    void busy(std::int64_t ps, bool wait = true);
    void wait(std::int64_t ps) { now_ += ps; }
    // MOSI set to x (or z) now; the next transfer sets it again.
    void unknown_mosi(char level = 'x');
    std::int64_t now() const { return now_; }

    // A whole stream that refreshes the panel once: reset, software reset,
    // a black row in the 0x24 RAM, a full refresh (busy `refresh_ps`); the
    // time of the 0x20's eighth rising edge.
    std::int64_t refresh_stream(std::int64_t refresh_ps = 2'000'000'000'000, const Spi& spi = {});

    std::string text() const;

  private:
    enum Line { kSclk, kMosi, kCs, kDc, kRst, kBusy };
    void set(Line line, char level);
    void at(std::int64_t ps) { now_ = ps; }

    Dialect dialect_;
    std::int64_t unit_ps_;
    std::int64_t sample_ps_;
    std::int64_t now_ = 0;
    char level_[6] = {'0', '0', '1', '0', '1', '0'};
    struct Change {
        std::int64_t ps;
        int line;
        char level;
    };
    std::vector<Change> changes_;
};

}  // namespace replay_test
