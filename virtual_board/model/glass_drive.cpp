// What a display does to the glass and to the 0x26 RAM: each RAM shown
// through its option of 0x21 (P 25/46), display mode 1 in full colour and
// display mode 2 against the 0x26 RAM as the old picture (Table 6-4,
// P 13/46), and 0x37's RAM ping-pong for display mode 2 (P 30/46).
#include "model/panel_model.h"

namespace vboard::detail {

namespace {

constexpr std::uint8_t kPingPong = 0x40;  // byte F of 0x37: RAM ping-pong for display mode 2

}  // namespace

void PanelModel::update_glass(std::uint8_t c, int mode) {
    const bool compares = mode == 2 && assumes(kModelPartialDrivesAll);
    if (compares) {
        if (const int differing = old_picture_differences())
            note(NoteKind::Ghosts, "partial refresh compares with an old picture that differs from the glass in " +
                                       std::to_string(differing) + " pixels: earlier content stays (ghosts)");
    }
    if (drive_glass(mode, compares))
        note(NoteKind::NeverWritten, "refresh " + hex_byte(c) + " shows RAM never written (its contents unknown)");
    // The 0x26 RAM keeps what was written to it, unless the RAM ping-pong of
    // 0x37 is on (or switched on): then the old picture of the next mode-2
    // update is what this one showed (its effect on the glass, assumed).
    if (mode == 2 && ((display_option_[5] & kPingPong) || switched(kModelPartialCopy))) {
        ram_[1] = ram_[0];
        pixels_[1] = pixels_[0];
    }
}

int PanelModel::old_picture_differences() const {
    const int option = ram_options_[0] >> 4;
    int differing = 0;
    for (int row = 0; row < kRows; ++row) {
        const std::uint8_t* red_row = &pixels_[1][static_cast<std::size_t>(row * kSources)];
        for (int x = 0; x < kGlassHeight; ++x) {
            const Ink ink = glass_[static_cast<std::size_t>((kGlassHeight - 1 - x) * kGlassWidth + row)];
            if (ink == Ink::Red) continue;
            int bit = (option & 0x4) ? 0 : red_row[x] & 1;
            if (option & 0x8) bit ^= 1;
            differing += (ink == Ink::White) != (bit == 1);
        }
    }
    return differing;
}

// Each RAM shows through its option of 0x21: normal, bypass (0) or inverse.
// The pixels are read eight at a time, one byte each in a 64-bit word, and
// each is driven by arithmetic on its bits rather than by branches, so that a
// refresh costs a few operations a pixel, instrumented or not.
bool PanelModel::drive_glass(int mode, bool compare) {
    constexpr std::uint64_t kOnes = 0x0101010101010101;  // bit 0 of each byte: the pixel's bit
    static_assert(kSources >= (kGlassHeight + 7) / 8 * 8, "the last word of a row stays in the row");
    struct Through {
        std::uint64_t bit, invert, written;
    };
    const auto through = [](int option) {
        if (option & 0x4) return Through{0, 0, 0};  // bypass: 0 whatever the RAM holds, never read
        return Through{kOnes, (option & 0x8) ? kOnes : 0, kOnes << 1};
    };
    const Through bw = through(ram_options_[0] & 0x0F), red = through(ram_options_[0] >> 4);
    static constexpr Ink kFullInk[4] = {Ink::Black, Ink::White, Ink::Red, Ink::Red};  // by red << 1 | bw
    static constexpr Ink kPartialInk[2] = {Ink::Black, Ink::White};                   // by bw
    const bool partial = mode == 2;
    std::uint64_t unwritten = 0;

    for (int row = 0; row < kRows; ++row) {
        const std::uint8_t* bw_row = &pixels_[0][static_cast<std::size_t>(row * kSources)];
        const std::uint8_t* red_row = &pixels_[1][static_cast<std::size_t>(row * kSources)];
        Ink* column = &glass_[static_cast<std::size_t>((kGlassHeight - 1) * kGlassWidth + row)];  // x = 0
        // Pixels x0.. x0 + n - 1 (n at most 8; inlined, so that each call has
        // its constant n and its loops unroll); a row has kSources bytes, so
        // the word past the glass's last pixel is still in it.
        const auto drive = [&](int x0, int n) __attribute__((always_inline)) {
            std::uint64_t a = 0, b = 0;
            for (int k = 0; k < 8; ++k) {
                a |= std::uint64_t{bw_row[x0 + k]} << (8 * k);
                b |= std::uint64_t{red_row[x0 + k]} << (8 * k);
            }
            const std::uint64_t on_glass = ~std::uint64_t{0} >> (64 - 8 * n);
            unwritten |= ((~a & bw.written) | (~b & red.written)) & on_glass;
            const std::uint64_t bw_bits = (a & bw.bit) ^ bw.invert, red_bits = (b & red.bit) ^ red.invert;
            if (partial) {  // only pixels whose two bits differ change, unless all are driven
                const std::uint64_t changed = (compare ? bw_bits ^ red_bits : ~std::uint64_t{0}) & on_glass;
                if (changed == 0) return;
                for (int k = 0; k < n; ++k) {
                    Ink& ink = column[-(x0 + k) * kGlassWidth];
                    const auto old = static_cast<std::uint8_t>(ink);
                    const auto now = static_cast<std::uint8_t>(kPartialInk[(bw_bits >> (8 * k)) & 1]);
                    const auto keep = static_cast<std::uint8_t>(((changed >> (8 * k)) & 1) - 1);  // 0xFF or 0
                    ink = static_cast<Ink>((old & keep) | (now & ~keep));
                }
            } else {
                const std::uint64_t index = red_bits << 1 | bw_bits;
                for (int k = 0; k < n; ++k) column[-(x0 + k) * kGlassWidth] = kFullInk[(index >> (8 * k)) & 3];
            }
        };
        constexpr int kWholeWords = kGlassHeight / 8;
        for (int word = 0; word < kWholeWords; ++word) drive(8 * word, 8);
        drive(8 * kWholeWords, kGlassHeight % 8);
    }
    return unwritten != 0;
}

}  // namespace vboard::detail
