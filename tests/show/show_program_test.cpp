// Whole runs of epaper_show on the virtual board: the glass is what --preview
// predicts and the panel ends asleep; bad input is refused with exit 2 before
// the board is touched at all; a link that did not open or a panel that does
// not answer gives exit 1; the README's pictures match the program.
#include <gtest/gtest.h>

#include <png.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "picture_to_inks.h"
#include "png_file.h"
#include "png_maker.h"
#include "sample_pictures.h"
#include "show_run.h"
#include "test_files.h"

#ifndef EPD_DOCS_DIR
#error "the build defines EPD_DOCS_DIR"
#endif

namespace {

using show_test::RunSettings;
using show_test::ShowRun;

const std::string kLinkMessages = "open pi gpiochip\nInit gpio for lgpio\r\n";

// 300 x 200: colours, greys and a transparent corner; nothing the inks show
// without fitting and mixing.
epd_pictures::RgbaPicture photo() {
    epd_pictures::RgbaPicture picture;
    picture.width = 300;
    picture.height = 200;
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            const auto r = static_cast<std::uint8_t>(255 * x / 299);
            const auto g = static_cast<std::uint8_t>(y < 100 ? 255 * y / 99 : 40);
            const auto b = static_cast<std::uint8_t>((x + y) % 256);
            const std::uint8_t a = x < 40 && y < 40 ? static_cast<std::uint8_t>(6 * (x + y) / 2) : 255;
            picture.rgba.insert(picture.rgba.end(), {r, g, b, a});
        }
    }
    return picture;
}

const show_test::PngFormat kRgba8{"rgba", PNG_COLOR_TYPE_RGB_ALPHA, 8, false, false};

// The photo as a file in the tests' directory, once.
const std::string& photo_file() {
    static const std::string path = [] {
        const std::string file = epd_test::tmp_dir() + "show-photo.png";
        show_test::write_bytes(file, show_test::encode_png(photo(), kRgba8));
        return file;
    }();
    return path;
}

bool exists(const std::string& path) { return std::filesystem::exists(path); }

epd_pictures::RgbaPicture read_picture(const std::string& path) {
    epd_pictures::RgbaPicture picture;
    std::string error;
    EXPECT_TRUE(epd_pictures::read_png(path, picture, &error)) << path << ": " << error;
    return picture;
}

bool same_pixels(const epd_pictures::RgbaPicture& a, const epd_pictures::RgbaPicture& b) {
    return a.width == b.width && a.height == b.height && a.rgba == b.rgba;
}

std::vector<std::string> lines_starting(const std::vector<std::string>& lines, const std::string& prefix) {
    std::vector<std::string> out;
    std::copy_if(lines.begin(), lines.end(), std::back_inserter(out),
                 [&](const std::string& line) { return line.rfind(prefix, 0) == 0; });
    return out;
}

bool has_line_starting(const std::vector<std::string>& lines, const std::string& prefix) {
    return !lines_starting(lines, prefix).empty();
}

// --- shown as predicted ----------------------------------------------------

struct ShowCase {
    const char* name;
    std::vector<std::string> options;
    epd_show::ShowSettings settings;
    const char* refresh;  // control byte of the one refresh
    bool through_stdin = false;
    friend void PrintTo(const ShowCase& c, std::ostream* os) { *os << c.name; }
};

class ShownAsPredicted : public testing::TestWithParam<ShowCase> {};

TEST_P(ShownAsPredicted, GlassEqualsThePreviewAndThePanelEndsAsleep) {
    const ShowCase& c = GetParam();
    RunSettings shown;
    shown.args = c.options;
    if (c.through_stdin) {
        shown.args.push_back("-");
        shown.stdin_file = photo_file();
    } else {
        shown.args.push_back(photo_file());
    }
    const ShowRun run = show_test::run_show(std::string(c.name) + "-shown", shown);
    ASSERT_EQ(run.exit_code, 0) << run.stderr_text;

    RunSettings previewed = shown;
    const std::string preview = epd_test::tmp_dir() + c.name + "-preview.png";
    previewed.args.insert(previewed.args.begin(), {"--preview", preview});
    const ShowRun preview_run = show_test::run_show(std::string(c.name) + "-preview", previewed);
    ASSERT_EQ(preview_run.exit_code, 0) << preview_run.stderr_text;
    EXPECT_FALSE(exists(preview_run.calls_file())) << "--preview touched the board";
    EXPECT_FALSE(exists(preview_run.out_dir()));

    // The preview is the module's glass for these settings...
    const epd_pictures::RgbaPicture predicted = read_picture(preview);
    const epd_show::InkPicture glass = epd_show::picture_to_inks(photo(), c.settings);
    const std::vector<std::uint8_t> rgb = epd_show::ink_rgb(glass);
    ASSERT_EQ(predicted.width, epd_show::kGlassWidth);
    ASSERT_EQ(predicted.height, epd_show::kGlassHeight);
    for (std::size_t i = 0; i < glass.inks.size(); ++i) {
        ASSERT_TRUE(std::equal(rgb.begin() + 3 * i, rgb.begin() + 3 * i + 3, predicted.rgba.begin() + 4 * i))
            << "preview pixel " << i;
    }

    // ...and the panel shows it, in one refresh, and ends asleep.
    const std::vector<std::string> log = run.wire_log();
    const std::vector<std::string> refreshes = lines_starting(log, "refresh ");
    ASSERT_EQ(refreshes.size(), 1u);
    EXPECT_EQ(refreshes[0], std::string("refresh ") + c.refresh + " refresh-001.png");
    EXPECT_TRUE(same_pixels(read_picture(run.out_dir() + "/refresh-001.png"), predicted));
    ASSERT_GE(log.size(), 3u);
    EXPECT_EQ(log.back(), "end refreshes=1 violations=0 asleep=yes glass=mixed");
    EXPECT_EQ(log[log.size() - 3], "cmd 10");
    EXPECT_EQ(log[log.size() - 2], "data 01");

    // The link was closed, and the messages are the link's and a few lines of progress.
    const std::vector<std::string> calls = epd_test::split_lines(epd_test::read_file(run.calls_file()));
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[calls.size() - 2].rfind("lgSpiClose(", 0), 0u);
    EXPECT_EQ(calls.back().rfind("lgGpiochipClose(", 0), 0u);
    EXPECT_EQ(run.stdout_text, kLinkMessages);
    const std::vector<std::string> progress = run.stderr_lines();
    ASSERT_EQ(progress.size(), 4u) << run.stderr_text;
    EXPECT_EQ(progress[0].rfind("epaper_show: decoded " +
                                    std::string(c.through_stdin ? "standard input" : photo_file()) + ": 300 x 200; ",
                                0),
              0u)
        << progress[0];
    EXPECT_EQ(progress[1],
              std::string("epaper_show: refreshing (") + (c.refresh == std::string("C7") ? "fast" : "full") + ")");
    EXPECT_EQ(progress[2].rfind("epaper_show: done, the refresh took ", 0), 0u) << progress[2];
    EXPECT_EQ(progress[3].rfind("virtual board: 1 refreshes, 0 violations, panel asleep", 0), 0u) << progress[3];
}

INSTANTIATE_TEST_SUITE_P(
    Runs, ShownAsPredicted,
    testing::Values(ShowCase{"defaults", {}, {}, "F7"}, ShowCase{"fast", {"--fast"}, {}, "C7"},
                    ShowCase{"turned_cover_nearest",
                             {"--rotate", "90", "--fit=cover", "--dither", "none"},
                             {90, epd_show::Fit::Cover, epd_show::Dither::None},
                             "F7"},
                    ShowCase{"stretch_270", {"--rotate=270", "--fit", "stretch"}, {270, epd_show::Fit::Stretch}, "F7"},
                    ShowCase{"stdin", {}, {}, "F7", true}),
    [](const testing::TestParamInfo<ShowCase>& info) { return std::string(info.param.name); });

TEST(ShowProgram, ClearWhitensThePanelWithEitherRefresh) {
    for (const auto& [fast, refresh] : {std::pair{false, "F7"}, std::pair{true, "C7"}}) {
        RunSettings settings;
        settings.args = fast ? std::vector<std::string>{"--clear", "--fast"} : std::vector<std::string>{"--clear"};
        const ShowRun run = show_test::run_show(fast ? "clear-fast" : "clear", settings);
        EXPECT_EQ(run.exit_code, 0) << run.stderr_text;
        const std::vector<std::string> log = run.wire_log();
        EXPECT_EQ(lines_starting(log, "refresh "),
                  std::vector<std::string>{std::string("refresh ") + refresh + " refresh-001.png"});
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(log.back(), "end refreshes=1 violations=0 asleep=yes glass=white");
    }
}

TEST(ShowProgram, APanelThreeInkPictureIsShownPixelForPixel) {
    // A palette picture, interlaced, already 250 x 122 in the three inks.
    epd_pictures::RgbaPicture inks;
    inks.width = epd_show::kGlassWidth;
    inks.height = epd_show::kGlassHeight;
    for (int y = 0; y < inks.height; ++y) {
        for (int x = 0; x < inks.width; ++x) {
            const epd_pictures::Rgb c = epd_pictures::ink_rgb(static_cast<epd_show::Ink>((x * x + 3 * y) % 3));
            inks.rgba.insert(inks.rgba.end(), {c.red, c.green, c.blue, 255});
        }
    }
    const std::string file = epd_test::tmp_dir() + "show-inks.png";
    show_test::write_bytes(file, show_test::encode_png(inks, {"palette", PNG_COLOR_TYPE_PALETTE, 2, true, false}));
    RunSettings settings;
    settings.args = {file};
    const ShowRun run = show_test::run_show("ink-glass", settings);
    ASSERT_EQ(run.exit_code, 0) << run.stderr_text;
    EXPECT_TRUE(same_pixels(read_picture(run.out_dir() + "/refresh-001.png"), inks));
}

// --- bad input -------------------------------------------------------------

std::vector<std::uint8_t> good_file() { return show_test::encode_png(photo(), kRgba8); }

std::vector<std::uint8_t> cut(std::size_t length) {
    std::vector<std::uint8_t> bytes = good_file();
    bytes.resize(std::min(length, bytes.size()));
    return bytes;
}

struct BadCase {
    std::string name;
    std::vector<std::string> args;  // "FILE" stands for the case's file
    std::vector<std::uint8_t> bytes;
    bool write_file;
    std::string says;  // how the one line of standard error goes on after "epaper_show: "
    friend void PrintTo(const BadCase& c, std::ostream* os) { *os << c.name; }
};

class BadInput : public testing::TestWithParam<BadCase> {};

TEST_P(BadInput, IsRefusedInOneLineWithExit2AndNothingSent) {
    const BadCase& c = GetParam();
    const std::string file = epd_test::tmp_dir() + "show-bad-" + c.name + ".png";
    std::filesystem::remove_all(file);
    if (c.write_file) show_test::write_bytes(file, c.bytes);
    RunSettings settings;
    for (const std::string& arg : c.args) settings.args.push_back(arg == "FILE" ? file : arg);
    if (c.args == std::vector<std::string>{"-"}) {
        settings.stdin_file = file;
    }
    const ShowRun run = show_test::run_show("bad-" + c.name, settings);
    EXPECT_EQ(run.exit_code, 2);
    std::string says = c.says;
    if (const std::size_t at = says.find("FILE"); at != std::string::npos) says.replace(at, 4, file);
    const std::vector<std::string> lines = run.stderr_lines();
    ASSERT_EQ(lines.size(), 1u) << run.stderr_text;
    EXPECT_EQ(lines[0].rfind("epaper_show: " + says, 0), 0u) << lines[0];
    EXPECT_EQ(run.stdout_text, "");
    EXPECT_FALSE(exists(run.calls_file())) << "the board was touched";
    EXPECT_FALSE(exists(run.out_dir()));
}

std::vector<BadCase> bad_cases() {
    std::vector<std::uint8_t> wrong_signature = good_file();
    wrong_signature[1] = 'Q';
    std::vector<std::uint8_t> corrupt = good_file();
    corrupt[corrupt.size() / 2] ^= 0x5A;  // inside the pixel data: its check fails
    const std::size_t size = good_file().size();
    std::vector<BadCase> cases = {
        {"missing", {"FILE"}, {}, false, "FILE: No such file or directory"},
        {"text", {"FILE"}, {'h', 'e', 'l', 'l', 'o', '\n'}, true, "FILE: not a PNG file"},
        {"empty", {"FILE"}, {}, true, "FILE: not a PNG file"},
        {"wrong_signature", {"FILE"}, wrong_signature, true, "FILE: not a PNG file"},
        {"corrupt", {"FILE"}, corrupt, true, "FILE: "},
        {"huge",
         {"FILE"},
         show_test::png_header_only(100000, 100000),
         true,
         "FILE: picture too large: 100000 x 100000 pixels"},
        {"too_wide", {"FILE"}, show_test::png_header_only(16385, 1), true, "FILE: picture too large: 16385 x 1"},
        {"too_many_pixels",
         {"FILE"},
         show_test::png_header_only(8001, 8000),
         true,
         "FILE: picture too large: 8001 x 8000"},
        {"stdin_text", {"-"}, {'G', 'I', 'F', '8', '9', 'a'}, true, "standard input: not a PNG file"},
        {"stdin_truncated", {"-"}, cut(size / 2), true, "standard input: file ends too early"},
        {"unknown_option", {"--colour", "FILE"}, {}, false, "unknown option '--colour'"},
        {"bad_rotation", {"--rotate", "45", "FILE"}, {}, false, "--rotate takes 0, 90, 180 or 270"},
        {"bad_fit", {"--fit=fill", "FILE"}, {}, false, "--fit takes contain, cover or stretch"},
        {"missing_value", {"FILE", "--dither"}, {}, false, "option --dither needs a value"},
        {"no_picture", {}, {}, false, "no picture given"},
    };
    // Cut inside the signature, the header, the pixel data, before and inside the end.
    for (const std::size_t at :
         {std::size_t{5}, std::size_t{8}, std::size_t{20}, std::size_t{33}, size / 3, size / 2, size - 12, size - 1}) {
        cases.push_back(
            {"truncated_" + std::to_string(at), {"FILE"}, cut(at), true, at < 8 ? "FILE: not a PNG file" : "FILE: "});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Files, BadInput, testing::ValuesIn(bad_cases()),
                         [](const testing::TestParamInfo<BadCase>& info) { return info.param.name; });

TEST(ShowProgram, ADirectoryIsRefusedAsAPicture) {
    const std::string dir = epd_test::tmp_dir() + "show-a-directory.png";
    std::filesystem::create_directories(dir);
    RunSettings settings;
    settings.args = {dir};
    const ShowRun run = show_test::run_show("bad-directory", settings);
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_EQ(run.stderr_lines(), std::vector<std::string>{"epaper_show: " + dir + ": Is a directory"});
    EXPECT_FALSE(exists(run.calls_file()));
}

TEST(ShowProgram, APreviewThatCannotBeWrittenLeavesThePanelAlone) {
    const std::string preview = epd_test::tmp_dir() + "no/such/dir/preview.png";
    RunSettings settings;
    settings.args = {"--preview", preview, photo_file()};
    const ShowRun run = show_test::run_show("bad-preview", settings);
    EXPECT_EQ(run.exit_code, 2);
    ASSERT_FALSE(run.stderr_lines().empty());
    EXPECT_EQ(run.stderr_lines().back(), "epaper_show: " + preview + ": No such file or directory");
    EXPECT_FALSE(exists(run.calls_file()));
}

// --- the panel or its link fails --------------------------------------------

struct FailureCase {
    const char* name;
    const char* faults;
    const char* link_says;  // the link's own message on standard output
    const char* says;       // the program's line on standard error
    bool frame_sent;
    friend void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }
};

class PanelFailure : public testing::TestWithParam<FailureCase> {};

TEST_P(PanelFailure, GivesExit1) {
    const FailureCase& c = GetParam();
    RunSettings settings;
    settings.args = {photo_file()};
    settings.env = {std::string("EPD_VIRTUAL_FAULTS=") + c.faults};
    const auto start = std::chrono::steady_clock::now();
    const ShowRun run = show_test::run_show(std::string("fault-") + c.name, settings);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    EXPECT_EQ(run.exit_code, 1) << run.stderr_text;
    EXPECT_NE(run.stdout_text.find(c.link_says), std::string::npos) << run.stdout_text;
    EXPECT_TRUE(has_line_starting(run.stderr_lines(), std::string("epaper_show: ") + c.says)) << run.stderr_text;
    const std::vector<std::string> log = run.wire_log();
    EXPECT_EQ(has_line_starting(log, "cmd 24"), c.frame_sent);
    if (std::string(c.name).rfind("setup", 0) == 0) {
        EXPECT_FALSE(has_line_starting(log, "cmd ")) << "a byte reached the panel";
        EXPECT_FALSE(has_line_starting(log, "data "));
    } else {
        EXPECT_EQ(lines_starting(log, "cmd ").back(), "cmd 10") << "the panel was not sent to sleep";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, PanelFailure,
    testing::Values(
        FailureCase{"setup_chip", "chip-open", "gpiochip0 open failed", "the panel link could not be set up", false},
        FailureCase{"setup_spi", "spi-open", "lgpio lib init failed!", "the panel link could not be set up", false},
        FailureCase{"stuck_busy", "stuck-busy", "e-Paper busy timeout!", "the panel stopped answering", false},
        FailureCase{"no_panel", "no-panel", "e-Paper busy timeout!", "the panel stopped answering", false}),
    [](const testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

TEST(ShowProgram, HelpAndVersionExitZeroWithoutThePanel) {
    for (const char* option : {"--help", "--version"}) {
        RunSettings settings;
        settings.args = {option};
        const ShowRun run = show_test::run_show(std::string("info") + option, settings);
        EXPECT_EQ(run.exit_code, 0);
        EXPECT_NE(run.stdout_text.find("epaper_show"), std::string::npos);
        EXPECT_EQ(run.stderr_text, "");
        EXPECT_FALSE(exists(run.calls_file()));
    }
}

// --- the README's pictures ---------------------------------------------------

TEST(ShowDocs, BeforeAndAfterPicturesMatchTheProgram) {
    struct Example {
        const char* name;
        epd_show::SamplePicture sample;
        std::vector<std::string> options;
    };
    const Example examples[] = {
        {"gradient", epd_show::sample_gradient(), {}},
        {"chart", epd_show::sample_chart(), {"--dither", "none"}},
    };
    for (const Example& e : examples) {
        const std::string docs = std::string(EPD_DOCS_DIR) + "/show-" + e.name;
        const std::string sample = epd_test::tmp_dir() + "show-sample-" + e.sample.name;
        ASSERT_TRUE(epd_pictures::write_rgb_png(sample, e.sample.width, e.sample.height, e.sample.rgb));
        EXPECT_TRUE(same_pixels(read_picture(sample), read_picture(docs + "-before.png")))
            << docs << "-before.png is out of date: build the regenerate_show_docs_images target";

        RunSettings settings;
        settings.args = e.options;
        settings.args.push_back(sample);
        const ShowRun run = show_test::run_show(std::string("docs-") + e.name, settings);
        ASSERT_EQ(run.exit_code, 0) << run.stderr_text;
        EXPECT_TRUE(same_pixels(read_picture(run.out_dir() + "/contact-sheet.png"), read_picture(docs + "-after.png")))
            << docs << "-after.png is out of date: build the regenerate_show_docs_images target";
    }
}

}  // namespace
