// No picture that is taken passes the memory budget: each kind of file, at
// the largest its kind takes within the budget, taken to the glass as
// epaper_show takes it in a process of its own (picture_peak), whose peak
// resident memory is measured by wait4; and one over the budget is refused
// having cost little.
#include <gtest/gtest.h>

#include <png.h>
#include <zlib.h>
#include <fcntl.h>
#include <unistd.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "flat_jpeg.h"
#include "picture_limits.h"
#include "png_maker.h"
#include "test_files.h"

namespace {

using jpeg_test::flat_jpeg;
using jpeg_test::FlatJpeg;

struct Peak {
    int status = -1;
    long max_rss_kib = 0;
};

// A fork, not posix_spawn: Linux keeps a process's peak across exec, and a
// child that shared its parent's memory until then (vfork) would carry the
// parent's peak; a forked child starts from the parent's present size.
Peak run_peak(const std::string& path) {
    Peak peak;
    const pid_t pid = fork();
    if (pid < 0) return peak;
    if (pid == 0) {
        const int null = open("/dev/null", O_WRONLY);
        if (null >= 0) dup2(null, 2);
        execl(EPD_PICTURE_PEAK, EPD_PICTURE_PEAK, path.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid) return peak;
    peak.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    peak.max_rss_kib = usage.ru_maxrss;
    return peak;
}

void write_file(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
}

// Why a child's peak would not be the picture's in this build; null when it is.
const char* peak_not_the_pictures() {
#if defined(EPD_CROSS_EMULATED)
    return "picture_peak would run under the emulator, whose own memory is what the child's peak would show";
#elif defined(__SANITIZE_ADDRESS__)
    return "AddressSanitizer's shadow and quarantine, not the picture, would be most of the child's peak";
#else
    return nullptr;
#endif
}

// The program itself and its libraries, beyond a picture's budget.
constexpr long kProgramKib = 24 * 1024;

TEST(PeakMemory, EveryKindTakenStaysWithinTheBudget) {
    if (const char* why = peak_not_the_pictures()) GTEST_SKIP() << why;
    const std::string dir = epd_test::fresh_dir("peak-memory");
    constexpr long kBudgetKib = static_cast<long>(epd_pictures::kPictureMemoryBudget >> 10);
    // Those that need the budget: the coefficients of files of more than one
    // scan, an interlaced PNG's picture; the others decode at 1/8 a few rows
    // at a time, whatever their size.
    const struct {
        const char* name;
        FlatJpeg file;
        long most_kib;
    } jpegs[] = {
        {"progressive-cmyk-190-scans-4000x4000.jpg", {4000, 4000, 4, false, true, 190}, kBudgetKib + kProgramKib},
        {"progressive-10000x4000.jpg", {10000, 4000, 3, true, true}, kBudgetKib + kProgramKib},
        {"cmyk-scan-per-ink-4000x4000.jpg", {4000, 4000, 4, false, false, 0, true}, kBudgetKib + kProgramKib},
        {"baseline-12000x9000.jpg", {12000, 9000, 3}, kProgramKib},
        {"baseline-cmyk-16000x4000.jpg", {16000, 4000, 4}, kProgramKib},
        // 39 MB of segments, only one of them held at a time.
        {"600-app1-segments.jpg", {4000, 3000, 3, true, false, 0, false, {128, 128, 128, 128}, 600}, kProgramKib},
    };
    std::vector<std::pair<std::string, long>> files;
    for (const auto& j : jpegs) {
        files.emplace_back(dir + j.name, j.most_kib);
        write_file(files.back().first, flat_jpeg(j.file));
    }
    // 4 bytes a pixel held whole: 5,600 x 5,600 is 120 MiB.
    files.emplace_back(dir + "interlaced-5600x5600.png", kBudgetKib + kProgramKib);
    ASSERT_TRUE(png_test::write_flat_png(files.back().first, 5600, 5600, true));
    for (const auto& [file, most_kib] : files) {
        const Peak peak = run_peak(file);
        EXPECT_EQ(peak.status, 0) << file << " was not taken";
        EXPECT_GT(peak.max_rss_kib, 0) << file;
        EXPECT_LE(peak.max_rss_kib, most_kib) << file << ": peak " << peak.max_rss_kib / 1024 << " MiB";
        std::remove(file.c_str());
    }
}

TEST(PeakMemory, AFileOverTheBudgetIsRefusedHavingCostLittle) {
    if (const char* why = peak_not_the_pictures()) GTEST_SKIP() << why;
    const std::string dir = epd_test::fresh_dir("peak-memory-refused");
    const std::string cmyk = dir + "progressive-cmyk-190-scans-16000x4000.jpg";
    write_file(cmyk, flat_jpeg({16000, 4000, 4, false, true, 190}));
    const std::string progressive = dir + "progressive-16000x4000.jpg";
    write_file(progressive, flat_jpeg({16000, 4000, 3, true, true}));
    // An interlaced file whose header says 16000 x 4000 (its CRC fixed).
    const std::string png = dir + "interlaced-16000x4000.png";
    ASSERT_TRUE(png_test::write_flat_png(png, 64, 64, true));
    std::ifstream in(png, std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    ASSERT_GT(bytes.size(), 33u);
    const auto put = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
    };
    put(16, 16000), put(20, 4000), put(29, static_cast<std::uint32_t>(crc32(0, bytes.data() + 12, 17)));
    write_file(png, bytes);
    for (const std::string& file : {cmyk, progressive, png}) {
        const Peak peak = run_peak(file);
        EXPECT_EQ(peak.status, 2) << file;
        EXPECT_GT(peak.max_rss_kib, 0) << file;
        EXPECT_LE(peak.max_rss_kib, kProgramKib) << file << ": peak " << peak.max_rss_kib / 1024 << " MiB";
        std::remove(file.c_str());
    }
}

}  // namespace
