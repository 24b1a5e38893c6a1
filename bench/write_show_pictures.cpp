// epd_show_bench_pictures DIR: writes DIR/photo-4000x3000.jpg and .png, the
// benchmarks' large photo, for bench/show_vs_pil.sh.
#include <cstdio>
#include <string>

#include "png_maker.h"
#include "show_pictures.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: epd_show_bench_pictures DIR\n", stderr);
        return 2;
    }
    const std::string dir = argv[1];
    const bool ok = png_test::write_bytes(dir + "/photo-4000x3000.jpg", show_bench::large_photo_jpeg()) &&
                    png_test::write_bytes(dir + "/photo-4000x3000.png", show_bench::large_photo_png());
    return ok ? 0 : 1;
}
