/*
 * Writes a JPEG byte by byte in which a component has one level throughout, so no encoder and no
 * pixels are needed. flat_jpeg first fixes the sampling factors and MCU counts in a Layout, then
 * appends header segments, tables, scans and the end marker to one vector. The scans put their
 * bits into that same vector through a BitWriter, which must be finished before the next marker is
 * appended. The bit codes written by put_dc and put_end_of_bands are constants, so they must agree
 * with the Huffman tables flat_jpeg declares.
 */
#include "flat_jpeg.h"

#include <algorithm>
#include <cstdlib>

namespace jpeg_test {

namespace {

// Packs bits, highest first, onto the end of a vector it does not own. Up to seven bits wait in
// byte_ until finish(), so a scan left unfinished would lose its tail.
class BitWriter {
public:
    explicit BitWriter(std::vector<std::uint8_t>& out) : out_(out) {}
    void put(std::uint32_t bits, int count) {
        for (int i = count - 1; i >= 0; --i) {
            byte_ = static_cast<std::uint8_t>(byte_ << 1 | (bits >> i & 1));
            if (++filled_ == 8) flush_byte();
        }
    }
    // Pads the last byte with ones, as the format asks.
    void finish() {
        while (filled_ != 0) put(1, 1);
    }

private:
    void flush_byte() {
        out_.push_back(byte_);
        // Inside scan data a bare 0xFF would read as the start of a marker; the zero after it
        // tells the decoder it is data.
        if (byte_ == 0xFF) out_.push_back(0x00);
        byte_ = 0;
        filled_ = 0;
    }
    std::vector<std::uint8_t>& out_;
    std::uint8_t byte_ = 0;
    int filled_ = 0;
};

void marker(std::vector<std::uint8_t>& out, std::uint8_t code, const std::vector<std::uint8_t>& payload) {
    // The length field counts its own two bytes but not the marker's, so a payload can hold at
    // most 65533 bytes.
    const std::size_t length = payload.size() + 2;
    out.insert(out.end(), {0xFF, code, static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length)});
    out.insert(out.end(), payload.begin(), payload.end());
}

void put16(std::vector<std::uint8_t>& out, int value) {
    out.push_back(static_cast<std::uint8_t>(value >> 8));
    out.push_back(static_cast<std::uint8_t>(value));
}

// The Huffman tables' codes: the DC table holds category 0 as "0" and
// categories 1 to 11 as 5-bit codes from 10000; the AC table holds EOB as
// "0" and the end-of-band runs EOB1 to EOB14 as 5-bit codes from 10000.
constexpr std::uint32_t kLongCodeBase = 0x10;

// A DC difference: its category's code and the value's bits.
void put_dc(BitWriter& bits, int difference) {
    if (difference == 0) {
        bits.put(0, 1);
        return;
    }
    const int magnitude = std::abs(difference);
    // The category is the number of bits in the magnitude: 5 gives 3, sent as 10010 and then 101.
    // A negative value is raised by 2^category - 1, so -5 becomes 2, sent as 010, and its leading
    // zero marks the sign.
    int category = 0;
    while ((1 << category) <= magnitude) ++category;
    bits.put(kLongCodeBase + static_cast<std::uint32_t>(category - 1), 5);
    const int value = difference > 0 ? difference : difference + (1 << category) - 1;
    bits.put(static_cast<std::uint32_t>(value), category);
}

// A run of `blocks` blocks with no AC coefficients in a progressive scan.
void put_end_of_bands(BitWriter& bits, std::uint64_t blocks) {
    while (blocks > 0) {
        // EOBn covers 2^n to 2^(n+1) - 1 blocks, so EOB14 ends at 32767 and longer stretches take
        // several runs. For 100 blocks n is 6: the code 10101, then 36 in six bits.
        const std::uint64_t run = std::min<std::uint64_t>(blocks, 32767);
        int n = 0;
        while ((std::uint64_t{2} << n) <= run) ++n;
        if (n == 0) {
            bits.put(0, 1);
        } else {
            bits.put(kLongCodeBase + static_cast<std::uint32_t>(n - 1), 5);
            bits.put(static_cast<std::uint32_t>(run - (std::uint64_t{1} << n)), n);
        }
        blocks -= run;
    }
}

// Sampling factors and block counts. An interleaved scan covers whole MCUs, a scan of one
// component only that component's own blocks. At width 17 with 2x2 luma, two MCUs hold four luma
// columns, but columns_of gives three.
struct Layout {
    int components;
    std::array<int, 4> h{}, v{};
    int h_max = 1, v_max = 1;
    int mcu_columns = 0, mcu_rows = 0;

    // A component's own blocks, as a scan of it alone covers them.
    int columns_of(int c, int width) const { return ((width * h[c] + h_max - 1) / h_max + 7) / 8; }
    int rows_of(int c, int height) const { return ((height * v[c] + v_max - 1) / v_max + 7) / 8; }
};

void sos(std::vector<std::uint8_t>& out, const std::vector<int>& components, int ss, int se) {
    std::vector<std::uint8_t> payload = {static_cast<std::uint8_t>(components.size())};
    for (const int c : components) payload.insert(payload.end(), {static_cast<std::uint8_t>(c + 1), 0x00});
    payload.insert(payload.end(), {static_cast<std::uint8_t>(ss), static_cast<std::uint8_t>(se), 0x00});
    marker(out, 0xDA, payload);
}

// A scan of the DC (and in a baseline file the EOB) of `components`, each
// component's first block giving its level, the others no difference.
void dc_scan(std::vector<std::uint8_t>& out, const FlatJpeg& spec, const Layout& layout,
             const std::vector<int>& components, bool with_eob) {
    sos(out, components, 0, with_eob ? 63 : 0);
    BitWriter bits(out);
    // The decoder predicts a DC from the component's previous block, starting at zero in a new
    // scan. A sample of 200 is therefore sent as 72 once, then as zeros.
    std::array<bool, 4> first = {true, true, true, true};
    const auto block = [&](int c) {
        put_dc(bits, first[c] ? spec.samples[c] - 128 : 0);
        first[c] = false;
        if (with_eob) bits.put(0, 1);
    };
    if (components.size() == 1) {
        const int c = components[0];
        const std::uint64_t blocks =
            std::uint64_t(layout.columns_of(c, spec.width)) * layout.rows_of(c, spec.height);
        for (std::uint64_t i = 0; i < blocks; ++i) block(c);
    } else {
        const std::uint64_t mcus = std::uint64_t(layout.mcu_columns) * layout.mcu_rows;
        for (std::uint64_t m = 0; m < mcus; ++m) {
            for (const int c : components)
                for (int b = 0; b < layout.h[c] * layout.v[c]; ++b) block(c);
        }
    }
    bits.finish();
}

}  // namespace

std::vector<std::uint8_t> flat_jpeg(const FlatJpeg& spec) {
    Layout layout{spec.components};
    for (int c = 0; c < spec.components; ++c) {
        // Only a three-component picture is subsampled; with one or four components the flag has
        // no effect.
        const bool luma_large = spec.components == 3 && spec.subsample && c == 0;
        layout.h[c] = layout.v[c] = luma_large ? 2 : 1;
        layout.h_max = std::max(layout.h_max, layout.h[c]);
        layout.v_max = std::max(layout.v_max, layout.v[c]);
    }
    layout.mcu_columns = (spec.width + 8 * layout.h_max - 1) / (8 * layout.h_max);
    layout.mcu_rows = (spec.height + 8 * layout.v_max - 1) / (8 * layout.v_max);

    std::vector<std::uint8_t> out = {0xFF, 0xD8};
    if (spec.components == 4)  // Adobe: version 100, no flags, no transform (CMYK as it is)
        marker(out, 0xEE, {'A', 'd', 'o', 'b', 'e', 0x00, 0x64, 0, 0, 0, 0, 0});
    for (int i = 0; i < spec.padding_segments; ++i) {
        // With its length field this payload reaches 65535, the largest a segment can declare, so
        // one segment adds 65537 bytes to the file.
        std::vector<std::uint8_t> padding(65533, 0x00);
        std::copy_n("Pad", 3, padding.begin());
        marker(out, 0xE1, padding);
    }
    // One quantisation table: 8 for the DC, so a block's DC is its level
    // less 128; 1 for the rest.
    std::vector<std::uint8_t> quantisation(65, 1);
    quantisation[0] = 0x00;
    quantisation[1] = 8;
    marker(out, 0xDB, quantisation);

    std::vector<std::uint8_t> frame = {8};
    put16(frame, spec.height);
    put16(frame, spec.width);
    frame.push_back(static_cast<std::uint8_t>(spec.components));
    for (int c = 0; c < spec.components; ++c)
        frame.insert(frame.end(), {static_cast<std::uint8_t>(c + 1), static_cast<std::uint8_t>(layout.h[c] << 4 | layout.v[c]), 0});
    marker(out, spec.progressive ? 0xC2 : 0xC0, frame);

    std::vector<std::uint8_t> tables = {0x00};  // DC table 0
    // counts[i] is the number of codes of i + 1 bits. One 1-bit code takes "0", so the 5-bit codes
    // start at 10000, which is kLongCodeBase.
    std::array<std::uint8_t, 16> counts{};
    counts[0] = 1, counts[4] = 11;
    tables.insert(tables.end(), counts.begin(), counts.end());
    for (int s = 0; s <= 11; ++s) tables.push_back(static_cast<std::uint8_t>(s));
    tables.push_back(0x10);  // AC table 0
    counts[4] = 14;
    tables.insert(tables.end(), counts.begin(), counts.end());
    for (int n = 0; n <= 14; ++n) tables.push_back(static_cast<std::uint8_t>(n << 4));
    marker(out, 0xC4, tables);

    std::vector<int> all;
    for (int c = 0; c < spec.components; ++c) all.push_back(c);
    if (!spec.progressive) {
        if (spec.scan_per_component) {
            for (const int c : all) dc_scan(out, spec, layout, {c}, true);
        } else {
            dc_scan(out, spec, layout, all, true);
        }
    } else {
        dc_scan(out, spec, layout, all, false);
        // One scan is the DC's, the rest are shared out, with at least one per component even if
        // spec.scans asks for fewer. With 12 scans and three components, 11 split into 4, 4 and 3.
        const int ac_scans = std::max(spec.scans - 1, spec.components);
        for (int c = 0; c < spec.components; ++c) {
            const int bands = std::min(63, ac_scans / spec.components + (c < ac_scans % spec.components ? 1 : 0));
            const std::uint64_t blocks =
                std::uint64_t(layout.columns_of(c, spec.width)) * layout.rows_of(c, spec.height);
            for (int band = 0; band < bands; ++band) {
                // The bands split coefficients 1 to 63 without gap or overlap: three bands give
                // 1-21, 22-42 and 43-63. More than 63 would leave some empty, hence the cap above.
                sos(out, {c}, 1 + 63 * band / bands, 63 * (band + 1) / bands);
                BitWriter bits(out);
                put_end_of_bands(bits, blocks);
                bits.finish();
            }
        }
    }
    out.insert(out.end(), {0xFF, 0xD9});
    return out;
}

}  // namespace jpeg_test
