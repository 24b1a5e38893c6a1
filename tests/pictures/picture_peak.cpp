// One picture file taken to the glass as epaper_show takes it, for a test
// that measures this process's peak memory: exit 0 when the picture is
// taken, 2 with the reason on standard error when it is refused.
#include <cstdio>
#include <string>

#include "picture_file.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: picture_peak FILE\n");
        return 64;
    }
    epd_pictures::PictureGlass glass;
    std::string reason;
    if (!epd_pictures::picture_file_glass(argv[1], {}, glass, reason)) {
        std::fprintf(stderr, "%s\n", reason.c_str());
        return 2;
    }
    return 0;
}
