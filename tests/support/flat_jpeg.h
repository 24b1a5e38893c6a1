// JPEG files of any size made without libjpeg's encoder, for the largest
// pictures the readers meet: every 8 x 8 block is flat (its coefficients all
// zero but the first block's DC of each component), so each block costs a
// bit or two and a 200-megapixel file is made in milliseconds and a megabyte
// or so. Baseline or progressive, one scan or a scan for each component,
// grey, YCbCr (4:2:0 or not) or CMYK (inverted, with Adobe's marker).
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace jpeg_test {

struct FlatJpeg {
    int width = 8;
    int height = 8;
    int components = 3;     // 1: grey; 3: YCbCr; 4: CMYK
    bool subsample = true;  // 3 components: the luma at 2 x 2, the chroma at 1 x 1
    bool progressive = false;
    // Progressive: the DC scan and the AC coefficients of each component in
    // bands of scans of their own, as many as make this total (at least one
    // for each component and at most 63 each); 0: one band each.
    int scans = 0;
    bool scan_per_component = false;   // baseline: each component in a scan of its own
    std::array<int, 4> samples = {128, 128, 128, 128};  // each component's value, as stored
    int padding_segments = 0;  // APP1 segments of 65,533 bytes that are no EXIF, before the frame
};

std::vector<std::uint8_t> flat_jpeg(const FlatJpeg& spec);

}  // namespace jpeg_test
