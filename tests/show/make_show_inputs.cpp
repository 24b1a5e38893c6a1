// show_test_inputs DIR: writes every file the runs of epaper_show read into
// DIR (made afresh), and a directory named like a picture.
#include <cstdio>
#include <filesystem>
#include <string>

#include "png_maker.h"
#include "show_inputs.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: show_test_inputs DIR\n", stderr);
        return 2;
    }
    const std::string dir = argv[1];
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir + "/bad-directory.png");
    for (const show_test::InputFile& file : show_test::good_files())
        png_test::write_bytes(dir + "/" + file.name, file.bytes);
    for (const show_test::BadFile& file : show_test::bad_files()) {
        if (file.written) png_test::write_bytes(dir + "/" + show_test::bad_file_name(file), file.bytes);
    }
    return 0;
}
