/*
 * Builds a waveform in memory and prints it as Value Change Dump text. The transfer, reset and
 * busy methods advance one clock, now_, in picoseconds and record level changes, so the order of
 * calls is the order on the wire. The recorded changes do not depend on the dialect; text sorts a
 * copy of them, converts the times and writes header, changes and a closing timestamp, leaving the
 * writer as it was.
 */
#include "capture_writer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace replay_test {

namespace {

// These tables and the level arrays are indexed by Line, so their order must match that enum.
constexpr const char* kBoardNames[] = {"SCLK", "MOSI", "CS", "DC", "RST", "BUSY"};
constexpr const char* kBoardIds[] = {"!", "\"", "#", "$", "%", "&"};
constexpr const char* kGtkIds[] = {"sc0", "mo1", "cs#2", "dc3", "rs4", "bu5"};

}  // namespace

std::string map_for(Dialect dialect) {
    return dialect == Dialect::GtkWave ? "SCLK=D0,MOSI=D1,CS=D2,DC=D3,RST=D4,BUSY=D5" : "";
}

// unit_ps_ is the length of one timestamp tick and must agree with the $timescale that text writes
// for the same dialect: 1 ns, 10 ps or 100 ps.
CaptureWriter::CaptureWriter(Dialect dialect, std::int64_t sample_ps)
    : dialect_(dialect),
      unit_ps_(dialect == Dialect::Board     ? 1000
               : dialect == Dialect::GtkWave ? 10
                                             : 100),
      sample_ps_(sample_ps) {}

void CaptureWriter::set(Line line, char level) {
    // Only real changes are recorded, so a byte of eight equal bits moves MOSI at most once.
    if (level_[line] == level) return;
    level_[line] = level;
    changes_.push_back({now_, line, level});
}

CaptureWriter::Times CaptureWriter::byte(std::uint8_t value, bool data, const Spi& spi) {
    Times times{};
    set(kDc, data ? '1' : '0');
    times.cs_fell = now_;
    set(kCs, '0');
    set(kMosi, (value & 0x80) ? '1' : '0');
    // With the default timing and CS falling at 0, the rises run from 62'000 through 187'000 to
    // 937'000, the last fall is at 1'000'000 and CS rises at 1'100'000; the clock is left at
    // 1'300'000, where the next transfer may start.
    const std::int64_t first_rise = now_ + spi.cs_setup;
    for (int k = 0; k < 8; ++k) {
        const std::int64_t rise = first_rise + k * spi.period;
        // Bit 7 was put out as CS fell; each later bit changes on the falling edge, one low part
        // before the rise that clocks it in.
        if (k > 0) {
            at(rise - (spi.period - spi.high));
            set(kSclk, '0');
            set(kMosi, ((value >> (7 - k)) & 1) ? '1' : '0');
        }
        at(rise);
        set(kSclk, '1');
    }
    at(first_rise + 7 * spi.period + spi.high);
    set(kSclk, '0');
    wait(spi.cs_hold);
    set(kCs, '1');
    times.second_rise = first_rise + spi.period;
    times.eighth_rise = first_rise + 7 * spi.period;
    times.cs_rose = now_;
    wait(spi.cs_high);
    return times;
}

void CaptureWriter::command(std::uint8_t cmd, std::initializer_list<std::uint8_t> data, const Spi& spi) {
    byte(cmd, false, spi);
    for (std::uint8_t d : data) byte(d, true, spi);
}

std::int64_t CaptureWriter::cut_byte(std::uint8_t value, int bits, const Spi& spi) {
    set(kDc, '1');
    set(kCs, '0');
    const std::int64_t first_rise = now_ + spi.cs_setup;
    for (int k = 0; k < bits; ++k) {
        const std::int64_t rise = first_rise + k * spi.period;
        // Unlike in byte, this step also runs for the first bit. With the default timing it lands
        // exactly on the CS fall, because cs_setup equals the clock's low part, 125'000 - 63'000.
        at(rise - (spi.period - spi.high));
        set(kSclk, '0');
        set(kMosi, ((value >> (7 - k)) & 1) ? '1' : '0');
        at(rise);
        set(kSclk, '1');
    }
    at(first_rise + (bits - 1) * spi.period + spi.high);
    set(kSclk, '0');
    wait(spi.cs_hold);
    set(kCs, '1');
    const std::int64_t rose = now_;
    wait(spi.cs_high);
    return rose;
}

std::int64_t CaptureWriter::reset_pulse(std::int64_t low_ps) {
    const std::int64_t fell = now_;
    set(kRst, '0');
    wait(low_ps);
    set(kRst, '1');
    wait(1'000'000);
    return fell;
}

void CaptureWriter::busy(std::int64_t ps, bool wait_it) {
    wait(2'000);
    set(kBusy, '1');
    if (ps < 0) return;  // never falls
    if (!wait_it) {
        // The fall is queued ahead of now_, so later calls may append earlier changes and text has
        // to sort. level_ is lowered already, or the next busy would find BUSY still high and
        // record no rise.
        changes_.push_back({now_ + ps, kBusy, '0'});
        level_[kBusy] = '0';
        return;
    }
    wait(ps);
    set(kBusy, '0');
    wait(5'000'000);  // the program's wait ends a little later
}

void CaptureWriter::unknown_mosi(char level) { set(kMosi, level); }

std::int64_t CaptureWriter::refresh_stream(std::int64_t refresh_ps, const Spi& spi) {
    wait(1'000'000);
    reset_pulse(10'000'000'000);
    command(0x12, {}, spi);
    busy(10'000'000'000);
    command(0x4E, {0x00}, spi);
    command(0x4F, {0x00, 0x00}, spi);
    byte(0x24, false, spi);
    for (int i = 0; i < 16; ++i) byte(0x00, true, spi);
    command(0x22, {0xF7}, spi);
    const std::int64_t activation = byte(0x20, false, spi).eighth_rise;
    busy(refresh_ps);
    return activation;
}

std::string CaptureWriter::text() const {
    std::vector<Change> changes = changes_;
    // Stable, so changes at the same instant keep their call order, such as DC before CS before
    // MOSI.
    std::stable_sort(changes.begin(), changes.end(), [](const Change& a, const Change& b) { return a.ps < b.ps; });
    // A queued BUSY fall can lie beyond now_, so the later of the two sets the end.
    const std::int64_t end = std::max(now_, changes.empty() ? 0 : changes.back().ps) + 1'000'000'000;  // 1 ms more
    // Times as the dialect's writer gives them: sampled (sigrok) and in its unit.
    const auto stamp = [&](std::int64_t ps) {
        // Integer division rounds down to a whole sample: with 1000 ps samples, 62'500 becomes
        // 62'000 and is written as 620. The Board dialect skips this and rounds 62'500 to 63.
        if (dialect_ == Dialect::Sigrok) ps = ps / sample_ps_ * sample_ps_;
        return static_cast<long long>(std::llround(static_cast<double>(ps) / static_cast<double>(unit_ps_)));
    };
    // Must equal the starting level_, since set records nothing for a line already at its level;
    // CS and RST start high.
    const char initial[6] = {'0', '0', '1', '0', '1', '0'};
    std::string out;
    char line[128];
    switch (dialect_) {
        case Dialect::Board:
            out +=
                "$comment a test capture in the virtual board's dialect $end\n$timescale 1 ns $end\n"
                "$scope module panel $end\n";
            for (int i = 0; i < 6; ++i)
                out += std::string("$var wire 1 ") + kBoardIds[i] + " " + kBoardNames[i] + " $end\n";
            out += "$upscope $end\n$enddefinitions $end\n#0\n$dumpvars\n";
            for (int i = 0; i < 6; ++i) out += std::string(1, initial[i]) + kBoardIds[i] + "\n";
            out += "$end\n";
            break;
        case Dialect::GtkWave:
            out +=
                "$date\n  a test day\n$end\n$version\n  a test writer\n$end\n$timescale\n  10ps\n$end\n"
                "$scope module top $end\n$scope module analyser $end\n";
            for (int i = 0; i < 6; ++i)
                out += std::string("$var wire 1 ") + kGtkIds[i] + " D" + std::to_string(i) + " $end\n";
            out +=
                "$var wire 8 bus7 data [7:0] $end\n$upscope $end\n$upscope $end\n$enddefinitions $end\n"
                "$dumpvars\n";
            for (int i = 0; i < 6; ++i) out += std::string("bx ") + kGtkIds[i] + "\n";
            out += "bxxxxxxxx bus7\n$end\n#0\n";
            for (int i = 0; i < 6; ++i) out += std::string("b") + initial[i] + " " + kGtkIds[i] + "\n";
            out += "b00000000 bus7\n";
            break;
        case Dialect::Sigrok: {
            // Rounded to two decimals, so the comment can differ from the META line: a sample_ps
            // of 41667 gives 24 MHz here but 23999808 there.
            const double mhz = std::round(1e6 / static_cast<double>(sample_ps_) * 100.0) / 100.0;
            std::snprintf(line, sizeof line, "META samplerate: %lld\n",
                          static_cast<long long>(std::llround(1e12 / static_cast<double>(sample_ps_))));
            out += line;
            std::snprintf(line, sizeof line, "$comment\n  Acquisition with 6/6 channels at %g MHz\n$end\n", mhz);
            out += "$date a test day $end\n$version libsigrok 0.5.2 $end\n";
            out += line;
            out += "$timescale 100 ps $end\n$scope module libsigrok $end\n";
            for (int i = 0; i < 6; ++i)
                out += std::string("$var wire 1 ") + kBoardIds[i] + " " + kBoardNames[i] + " $end\n";
            out += "$upscope $end\n$enddefinitions $end\n#0";
            for (int i = 0; i < 6; ++i) out += std::string(" ") + initial[i] + kBoardIds[i];
            out += "\n";
            break;
        }
    }
    long long written = 0;
    bool midway_done = false;
    char levels[6] = {'0', '0', '1', '0', '1', '0'};
    for (std::size_t i = 0; i < changes.size(); ++i) {
        const Change& c = changes[i];
        const long long t = stamp(c.ps);
        // Changes that fall on one tick share a timestamp. Those at tick 0 belong under the #0 the
        // header already wrote, which is why written starts at 0.
        if (t != written) {
            if (dialect_ == Dialect::Sigrok) out += "\n";
            std::snprintf(line, sizeof line, "#%lld", t);
            out += line;
            out += dialect_ == Dialect::Sigrok ? "" : "\n";
            written = t;
            if (dialect_ == Dialect::GtkWave && !midway_done && i > changes.size() / 2) {
                midway_done = true;
                out += "$comment halfway $end\n$dumpall\n";
                for (int k = 0; k < 6; ++k) out += std::string("b") + levels[k] + " " + kGtkIds[k] + "\n";
                out += "b00000000 bus7\n$end\n";
            }
        }
        // Updated only after the $dumpall above, which therefore shows the levels that held before
        // this timestamp's changes.
        levels[c.line] = c.level;
        switch (dialect_) {
            case Dialect::Board: out += std::string(1, c.level) + kBoardIds[c.line] + "\n"; break;
            case Dialect::GtkWave: out += std::string("b") + c.level + " " + kGtkIds[c.line] + "\n"; break;
            case Dialect::Sigrok: out += std::string(" ") + c.level + kBoardIds[c.line]; break;
        }
    }
    if (dialect_ == Dialect::Sigrok) out += "\n";
    std::snprintf(line, sizeof line, "#%lld\n", stamp(end));
    out += line;
    return out;
}

}  // namespace replay_test
