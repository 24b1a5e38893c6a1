// Reading the stored image arrays back as pictures: picture column p is
// stored row p, picture line q is bit q of that row (MSB first), a cleared
// bit is ink.
#pragma once

#include <cstdint>

inline bool ink_at(const std::uint8_t* image, int row_bytes, int p, int q) {
    return (image[p * row_bytes + q / 8] & (0x80u >> (q % 8))) == 0;
}

// Bounds of inked pixels, inclusive; of pictures and of glyphs alike.
struct InkBox {
    int left = 1 << 20, top = 1 << 20, right = -1, bottom = -1;
    bool empty() const { return right < 0; }
    void add(int x, int y) {
        if (x < left) left = x;
        if (y < top) top = y;
        if (x > right) right = x;
        if (y > bottom) bottom = y;
    }
};

// Bounds of the ink over columns [0, columns) and lines [0, lines).
inline InkBox ink_box(const std::uint8_t* image, int row_bytes, int columns, int lines) {
    InkBox box;
    for (int p = 0; p < columns; ++p) {
        for (int q = 0; q < lines; ++q) {
            if (ink_at(image, row_bytes, p, q)) box.add(p, q);
        }
    }
    return box;
}
