// Reads a Value Change Dump of the panel's lines back and decodes its SPI
// bytes the way a logic analyser would: MOSI sampled on each rising SCLK edge
// while CS is low, eight bits MSB first a byte, DC as it stands at the byte's
// last rising edge. Levels are taken as they stood just before each timestamp,
// so a change in the same nanosecond as an edge does not count for it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace vcd_test {

struct Change {
    std::int64_t time;
    std::string signal;  // the variable's name, e.g. "SCLK"
    bool level;
};

struct Vcd {
    bool ok = false;
    std::string error;                    // why reading stopped, when !ok
    std::string timescale;                // e.g. "1 ns"
    std::map<std::string, bool> initial;  // levels of $dumpvars
    std::vector<Change> changes;          // in file order
    std::int64_t end_time = 0;            // the last timestamp
    bool times_increase = true;           // every "#t" later than the one before
};

inline Vcd read_vcd(const std::string& path) {
    Vcd vcd;
    std::ifstream in(path);
    if (!in) {
        vcd.error = "cannot open " + path;
        return vcd;
    }
    std::map<std::string, std::string> names;  // identifier -> name
    std::string word;
    // Header: keyword sections up to $enddefinitions.
    while (in >> word && word != "$enddefinitions") {
        if (word == "$timescale") {
            std::string part;
            while (in >> part && part != "$end") vcd.timescale += (vcd.timescale.empty() ? "" : " ") + part;
        } else if (word == "$var") {
            std::string type, width, id, name, end;
            in >> type >> width >> id >> name >> end;
            names[id] = name;
        }
    }
    in >> word;  // the $end of $enddefinitions
    std::int64_t time = -1;
    bool dumpvars = false;
    while (in >> word) {
        if (word[0] == '#') {
            const std::int64_t next = std::stoll(word.substr(1));
            if (next <= time) vcd.times_increase = false;
            time = next;
            vcd.end_time = next;
        } else if (word == "$dumpvars") {
            dumpvars = true;
        } else if (word == "$end") {
            dumpvars = false;
        } else if (word[0] == '0' || word[0] == '1') {
            const auto found = names.find(word.substr(1));
            if (found == names.end() || time < 0) {
                vcd.error = "unknown identifier or no time before " + word;
                return vcd;
            }
            if (dumpvars)
                vcd.initial[found->second] = word[0] == '1';
            else
                vcd.changes.push_back({time, found->second, word[0] == '1'});
        } else if (word[0] == '$') {
            // another section: skip it
            while (in >> word && word != "$end") {}
        } else {
            vcd.error = "unexpected " + word;
            return vcd;
        }
    }
    vcd.ok = true;
    return vcd;
}

// The changes of one signal, in order.
inline std::vector<Change> edges_of(const Vcd& vcd, const std::string& signal) {
    std::vector<Change> out;
    for (const Change& c : vcd.changes)
        if (c.signal == signal) out.push_back(c);
    return out;
}

struct Byte {
    std::uint8_t value;
    bool dc;
    std::int64_t last_rise;  // time of its eighth rising edge
    bool operator==(const Byte& other) const { return value == other.value && dc == other.dc; }
};

struct Spi {
    std::vector<Byte> bytes;
    std::vector<int> bits_per_frame;  // rising edges in each CS-low stretch
    int bits_outside_frames = 0;      // rising edges while CS is high
};

// The lines the decoder follows, as indices into its level arrays.
enum SpiLine : std::size_t { kCs, kSclk, kMosi, kDc, kSpiLines };

inline int spi_line(const std::string& signal) {
    static const std::array<const char*, kSpiLines> names = {"CS", "SCLK", "MOSI", "DC"};
    for (std::size_t k = 0; k < kSpiLines; ++k)
        if (signal == names[k]) return static_cast<int>(k);
    return -1;  // a line the decoder does not follow
}

inline Spi decode_spi(const Vcd& vcd) {
    Spi spi;
    if (vcd.changes.empty()) return spi;
    // Every followed line must have a level in $dumpvars (at() throws if not).
    std::array<bool, kSpiLines> level = {vcd.initial.at("CS"), vcd.initial.at("SCLK"), vcd.initial.at("MOSI"),
                                         vcd.initial.at("DC")};
    std::size_t i = 0;
    int bits = 0, frame_bits = 0;
    unsigned shift = 0;
    while (i < vcd.changes.size()) {
        const std::int64_t time = vcd.changes[i].time;
        const std::array<bool, kSpiLines> before = level;
        for (; i < vcd.changes.size() && vcd.changes[i].time == time; ++i)
            if (const int line = spi_line(vcd.changes[i].signal); line >= 0)
                level[static_cast<std::size_t>(line)] = vcd.changes[i].level;
        const bool cs_low = !before[kCs];
        if (!before[kSclk] && level[kSclk]) {
            if (cs_low) {
                shift = (shift << 1) | (before[kMosi] ? 1u : 0u);
                ++frame_bits;
                if (++bits == 8) {
                    spi.bytes.push_back({static_cast<std::uint8_t>(shift & 0xFF), before[kDc], time});
                    bits = 0;
                    shift = 0;
                }
            } else {
                ++spi.bits_outside_frames;
            }
        }
        if (before[kCs] != level[kCs]) {
            if (level[kCs]) spi.bits_per_frame.push_back(frame_bits);
            frame_bits = 0;
            bits = 0;
            shift = 0;
        }
    }
    return spi;
}

}  // namespace vcd_test
