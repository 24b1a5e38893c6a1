// The Value Change Dump of the panel's lines (see vcd_writer.h).
#include "outputs/vcd_writer.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

namespace vboard::detail {

namespace {

constexpr std::size_t kFlushBytes = 1 << 20;  // the buffer is written out in pieces of about 1 MiB
constexpr std::array<const char*, 6> kNames = {"SCLK", "MOSI", "CS", "DC", "RST", "BUSY"};
constexpr std::array<char, 6> kIds = {'!', '"', '#', '$', '%', '&'};

}  // namespace

bool VcdWriter::open(const std::string& path, const WireLevels& levels, const std::string& program) {
    close();
    out_ = OutputFile();
    if (!out_.open(path)) return false;
    written_time_ = -1;
    free_at_ = 0;
    lag_ = 0;
    cs_rose_at_ = -kCsHighNs;
    level_ = {};
    level_[kCs] = levels.cs;
    level_[kDc] = levels.dc;
    level_[kRst] = levels.rst;
    level_[kBusy] = levels.busy;
    buffer_.clear();
    buffer_.reserve(kFlushBytes + 4096);
    buffer_ += "$comment Written by the virtual board";
    if (!program.empty()) buffer_ += " for " + program;
    buffer_ += " (EPD_VIRTUAL_VCD): the panel's lines as the program drove them; do not edit. $end\n";
    buffer_ += "$version epaper virtual board $end\n$timescale 1 ns $end\n$scope module panel $end\n";
    for (std::size_t i = 0; i < kSignalCount; ++i)
        buffer_ += std::string("$var wire 1 ") + kIds[i] + ' ' + kNames[i] + " $end\n";
    buffer_ += "$upscope $end\n$enddefinitions $end\n#0\n$dumpvars\n";
    for (std::size_t i = 0; i < kSignalCount; ++i) {
        buffer_ += level_[i] ? '1' : '0';
        buffer_ += kIds[i];
        buffer_ += '\n';
    }
    buffer_ += "$end\n";
    written_time_ = 0;
    return true;
}

std::int64_t VcdWriter::place_cs_fall(std::int64_t when_ns) const {
    return std::max(place(when_ns), cs_rose_at_ + kCsHighNs);
}

void VcdWriter::change(std::int64_t time, Signal signal, bool level) {
    if (level_[signal] == level) return;
    level_[signal] = level;
    if (signal == kCs && level) cs_rose_at_ = time;
    if (time != written_time_) {
        char text[24];
        text[0] = '#';
        const auto end = std::to_chars(text + 1, text + sizeof text, time).ptr;
        buffer_.append(text, end);
        buffer_ += '\n';
        written_time_ = time;
    }
    buffer_ += level ? '1' : '0';
    buffer_ += kIds[signal];
    buffer_ += '\n';
}

void VcdWriter::flush_if_full() {
    if (buffer_.size() < kFlushBytes) return;
    out_.append(buffer_);
    buffer_.clear();
}

void VcdWriter::levels(const WireLevels& levels, std::int64_t when) {
    if (!is_open()) return;
    const WireLevels now{level_[kCs], level_[kDc], level_[kRst], level_[kBusy]};
    if (levels == now) return;
    const std::int64_t time = level_[kCs] && !levels.cs ? place_cs_fall(when) : place(when);
    change(time, kCs, levels.cs);
    change(time, kDc, levels.dc);
    change(time, kRst, levels.rst);
    change(time, kBusy, levels.busy);
    lag_ = time - when;
    free_at_ = time + kLineNs;
    flush_if_full();
}

void VcdWriter::transfer(std::span<const std::uint8_t> bytes, bool assert_cs, std::int64_t when) {
    if (!is_open() || bytes.empty()) return;
    const std::int64_t start = assert_cs && level_[kCs] ? place_cs_fall(when) : place(when);
    if (assert_cs) change(start, kCs, false);
    lag_ = start - when;
    std::int64_t bit_start = start;
    for (std::uint8_t byte : bytes) {
        for (int b = 7; b >= 0; --b) {
            change(bit_start, kSclk, false);  // the falling edge that ends the previous bit
            change(bit_start, kMosi, (byte >> b) & 1);
            change(bit_start + kHalfBitNs, kSclk, true);
            bit_start += kBitNs;
        }
    }
    change(bit_start, kSclk, false);
    free_at_ = bit_start + kCsHoldNs;
    if (assert_cs) {
        change(free_at_, kCs, true);
        free_at_ += kLineNs;
    }
    flush_if_full();
}

void VcdWriter::close(std::int64_t end_ns) {
    if (!is_open()) {
        out_.close();
        return;
    }
    const std::int64_t end_time = place(end_ns);
    if (end_time > written_time_) {
        char text[24];
        const auto end = std::to_chars(text, text + sizeof text, end_time).ptr;
        buffer_ += '#';
        buffer_.append(text, end);
        buffer_ += '\n';
    }
    out_.append(buffer_);
    buffer_.clear();
    buffer_.shrink_to_fit();
    out_.close();
}

}  // namespace vboard::detail
