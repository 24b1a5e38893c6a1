// Whole runs of epaper_show on the virtual board: the glass is what --preview
// predicts and the panel ends asleep; bad input is refused with exit 2 before
// the board is touched at all; a link that did not open or a panel that does
// not answer gives exit 1; the README's pictures match the program.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "picture_file.h"
#include "picture_to_inks.h"
#include "png_file.h"
#include "sample_pictures.h"
#include "show_inputs.h"
#include "stop_oracle.h"
#include "test_files.h"

#ifndef EPD_SHOW_RUNS_DIR
#error "the build defines EPD_SHOW_RUNS_DIR, where the runs of tests/show/CMakeLists.txt are kept"
#endif
#ifndef EPD_DOCS_DIR
#error "the build defines EPD_DOCS_DIR"
#endif

namespace {

const std::string kRuns = EPD_SHOW_RUNS_DIR;
// Built from kRuns, which therefore has to be defined above it: variables of one file are
// initialised in the order they stand in.
const std::string kInputs = kRuns + "/inputs";

// What one run left in runs/<name> (see tests/programs/run_program.sh).
struct ShowRun {
    std::string dir;
    // Stays -1 when the run left no exit code, a value no finished program can give, so a
    // comparison with 0, 1 or 2 fails.
    int exit_code = -1;
    long milliseconds = -1;
    std::string stdout_text;
    std::string stderr_text;

    // The program's run on the board creates this directory; its absence is one of the two signs
    // that the board was left alone.
    std::string out_dir() const { return dir + "/out"; }
    std::string calls_file() const { return dir + "/calls"; }
    // Reads the file again on each call, so tests that look at several lines keep the result in a
    // variable.
    std::vector<std::string> wire_log() const {
        return epd_test::split_lines(epd_test::read_file(out_dir() + "/wire.log"));
    }
    std::vector<std::string> stderr_lines() const { return epd_test::split_lines(stderr_text); }
};

// The runs were made before this program starts; here their files are only read, once for each
// name. The returned reference stays good while further runs are loaded, because std::map does not
// move its elements. Tests rely on that when they hold a run and its preview run side by side.
const ShowRun& load_run(const std::string& name) {
    static std::map<std::string, ShowRun> runs;
    if (const auto found = runs.find(name); found != runs.end()) return found->second;
    ShowRun run;
    run.dir = kRuns + "/" + name;
    std::ifstream code(run.dir + "/exit_code");
    // Records a failure but goes on, with exit_code still -1 if the file cannot be opened. The
    // incomplete run is kept in the map as well, so a second test in the same process that asks
    // for it gets no second "no run" message and fails on the values instead.
    if (!(code >> run.exit_code)) ADD_FAILURE() << "no run " << name << " in " << kRuns;
    std::ifstream(run.dir + "/milliseconds") >> run.milliseconds;
    run.stdout_text = epd_test::read_file(run.dir + "/stdout");
    run.stderr_text = epd_test::read_file(run.dir + "/stderr");
    return runs.emplace(name, std::move(run)).first->second;
}

bool exists(const std::string& path) { return std::filesystem::exists(path); }

// On a file that cannot be read the test is marked as failed and the picture comes back all the
// same, so callers can go on to compare it without a check of their own.
epd_pictures::RgbaPicture read_picture(const std::string& path) {
    epd_pictures::RgbaPicture picture;
    std::string error;
    EXPECT_TRUE(epd_pictures::read_png(path, picture, &error)) << path << ": " << error;
    return picture;
}

// The sizes are compared as well as the bytes, since a 2 x 3 and a 3 x 2 picture can hold the same
// bytes. Alpha counts too.
bool same_pixels(const epd_pictures::RgbaPicture& a, const epd_pictures::RgbaPicture& b) {
    return a.width == b.width && a.height == b.height && a.rgba == b.rgba;
}

// Keeps the order of the lines. The prefixes are passed with their trailing space, such as "cmd ",
// so that a longer word with the same beginning does not match.
std::vector<std::string> lines_starting(const std::vector<std::string>& lines, const std::string& prefix) {
    std::vector<std::string> out;
    std::copy_if(lines.begin(), lines.end(), std::back_inserter(out),
                 [&](const std::string& line) { return line.rfind(prefix, 0) == 0; });
    return out;
}

bool has_line_starting(const std::vector<std::string>& lines, const std::string& prefix) {
    return !lines_starting(lines, prefix).empty();
}

// The notes of a clean run (virtual_board/README.md explains them): the full
// initialisation sets the source output mode S8-S167 with 0x21, which the
// refresh after it notes; the fast one leaves 0x12's power-on mode.
std::vector<std::string> clean_notes(const std::string& refresh) {
    // C7 is the control byte of the fast refresh, F7 that of the full one. Callers also take the
    // length of this list as the number of notes in the log's end line and in the summary, so text
    // and count change together.
    if (refresh == "C7") return {};
    return {"note source output mode S8-S167 since the last refresh; the glass keeps its mapping (assumed) (once)"};
}

// "1 note", "0 notes": the summary's counts.
std::string counted(std::size_t count, const std::string& one, const std::string& many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

// The board's summary of a run that ends as it should: "virtual board: <what>;
// on a panel about N s; wire.log and PNGs in <out>", where the board explains
// a count of notes beside it and says after N s that it times a fast refresh
// as a full one.
void expect_summary(const ShowRun& run, const std::string& what) {
    const std::vector<std::string> lines = run.stderr_lines();
    // An ASSERT in a helper leaves the helper only; the calling test goes on and is reported as
    // failed.
    ASSERT_FALSE(lines.empty()) << run.dir;
    const std::string& line = lines.back();
    // Matches a count that is not zero: "1 note," gains the explanation in brackets, while "0
    // notes," stays as it is because the first digit must be 1 to 9. The comma is part of the
    // match, and the replacement puts it back.
    static const std::regex kNotes("([1-9][0-9]* notes?),");
    const std::string head =
        "virtual board: " +
        std::regex_replace(what, kNotes, "$1 (not faults: what the datasheet leaves open; in wire.log's note lines),") +
        "; on a panel about ";
    const std::string tail = " s; wire.log and PNGs in " + run.out_dir();
    const std::string fast_tail =
        " s (each fast refresh timed as a full one: the datasheet gives no refresh time); wire.log and PNGs in " +
        run.out_dir();
    // The two endings exclude each other, as one has "s;" where the other has "s (". Either is
    // accepted whatever refresh the run used.
    const std::string& end = line.ends_with(fast_tail) ? fast_tail : tail;
    // The size test demands at least one character between head and ending. Without it the two
    // could overlap, the length given to substr could wrap round below zero, and an empty text
    // would pass the check for digits.
    ASSERT_TRUE(line.starts_with(head) && line.ends_with(end) && line.size() > head.size() + end.size()) << line;
    const std::string seconds = line.substr(head.size(), line.size() - head.size() - end.size());
    EXPECT_TRUE(std::all_of(seconds.begin(), seconds.end(), [](char c) { return c >= '0' && c <= '9'; })) << line;
}

// The board was never touched: no stand-in call, no output directory.
void expect_board_untouched(const ShowRun& run) {
    EXPECT_FALSE(exists(run.calls_file())) << run.dir << ": the board was touched";
    EXPECT_FALSE(exists(run.out_dir())) << run.dir;
}

// --- shown as predicted ----------------------------------------------------

struct ShowCase {
    const char* run;  // and <run>_preview, the same with --preview
    // Has to say the same as the options the run was started with: the test works out the expected
    // glass from these settings, not from the run's command line.
    epd_pictures::ShowSettings settings;
    const char* refresh;  // control byte of the one refresh
    // Changes only the name expected in the progress line; the test itself decodes the file by its
    // path in either case.
    bool through_stdin = false;
    const char* input = "photo.png";
    const char* decoded = "300 x 200 PNG";  // the progress line's account of the file
    const char* choice = "photo: diffusion";  // and of the road it took
    // GoogleTest finds this function by its name and prints the case by its run rather than as raw
    // bytes.
    friend void PrintTo(const ShowCase& c, std::ostream* os) { *os << c.run; }
};

class ShownAsPredicted : public testing::TestWithParam<ShowCase> {};

// Sets one field by name and leaves the others at their defaults, which a braced list in the table
// of cases could not do without spelling out the fields before it.
epd_pictures::ShowSettings bw_settings() {
    epd_pictures::ShowSettings settings;
    settings.inks = epd_pictures::Inks::Bw;
    return settings;
}

// Three tone settings at once, matching the account "dither ordered, levels auto, contrast 40"
// that the case expects in the progress line.
epd_pictures::ShowSettings tone_settings() {
    epd_pictures::ShowSettings settings;
    settings.dither = epd_pictures::Dither::Ordered;
    settings.levels = epd_pictures::Levels::Auto;
    settings.contrast = 40;
    return settings;
}

TEST_P(ShownAsPredicted, GlassEqualsThePreviewAndThePanelEndsAsleep) {
    const ShowCase& c = GetParam();
    const ShowRun& run = load_run(c.run);
    const ShowRun& preview_run = load_run(std::string(c.run) + "_preview");
    ASSERT_EQ(run.exit_code, 0) << run.stderr_text;
    ASSERT_EQ(preview_run.exit_code, 0) << preview_run.stderr_text;
    // A preview run must do all its work without the board, so it is held to this although it
    // succeeded.
    expect_board_untouched(preview_run);

    // The preview is the module's glass for these settings...
    const epd_pictures::RgbaPicture predicted = read_picture(preview_run.dir + "/preview.png");
    epd_pictures::LoadedPicture loaded;
    std::string error;
    // Decodes the same input with the same settings as the run, so that the prediction is made
    // here independently of the program's own output.
    ASSERT_TRUE(epd_pictures::load_picture_file(kInputs + "/" + c.input, c.settings, loaded, error)) << error;
    const epd_pictures::InkPicture glass = epd_pictures::picture_to_inks(loaded.picture, c.settings);
    const std::vector<std::uint8_t> rgb = epd_pictures::inks_rgb(glass.inks);
    ASSERT_EQ(predicted.width, epd_pictures::kGlassWidth);
    ASSERT_EQ(predicted.height, epd_pictures::kGlassHeight);
    for (std::size_t i = 0; i < glass.inks.size(); ++i) {
        // The module's colours take three bytes a pixel and the PNG's four: pixel 10 is compared
        // at bytes 30 to 32 of one and 40 to 42 of the other. Alpha is left out here, and the
        // first wrong pixel ends the test instead of thousands of failures.
        ASSERT_TRUE(std::equal(rgb.begin() + 3 * i, rgb.begin() + 3 * i + 3, predicted.rgba.begin() + 4 * i))
            << "preview pixel " << i;
    }

    // ...and the panel shows it, in one refresh, and ends asleep.
    const std::vector<std::string> log = run.wire_log();
    const std::vector<std::string> refreshes = lines_starting(log, "refresh ");
    // Stops the test when the count is not one, since the next line reads the first element.
    ASSERT_EQ(refreshes.size(), 1u);
    EXPECT_EQ(refreshes[0], std::string("refresh ") + c.refresh + " refresh-001.png");
    // With the loop above this closes the circle: the module's result equals the preview, and the
    // preview equals what the panel shows.
    EXPECT_TRUE(same_pixels(read_picture(run.out_dir() + "/refresh-001.png"), predicted));
    const std::vector<std::string> notes = clean_notes(c.refresh);
    EXPECT_EQ(lines_starting(log, "note "), notes);
    ASSERT_GE(log.size(), 3u);
    EXPECT_EQ(log.back(),
              "end refreshes=1 violations=0 notes=" + std::to_string(notes.size()) + " asleep=yes glass=mixed");
    // The sleep command and its data byte are the last things sent before the end line, so nothing
    // may wake or address the panel after them.
    EXPECT_EQ(log[log.size() - 3], "cmd 10");
    EXPECT_EQ(log[log.size() - 2], "data 01");

    // The link was closed, standard output is empty, and standard error has a
    // few lines of progress and the board's own (its start-up line and its summary).
    const std::vector<std::string> calls = epd_test::split_lines(epd_test::read_file(run.calls_file()));
    ASSERT_GE(calls.size(), 2u);
    // The order matters: the SPI device is closed first and the GPIO chip last.
    EXPECT_EQ(calls[calls.size() - 2].rfind("lgSpiClose(", 0), 0u);
    EXPECT_EQ(calls.back().rfind("lgGpiochipClose(", 0), 0u);
    EXPECT_EQ(run.stdout_text, "");
    const std::vector<std::string> progress = lines_starting(run.stderr_lines(), "epaper_show: ");
    // Three lines exactly: decoded, refreshing, done. The board writes its own lines to standard
    // error under another prefix, and these are filtered out before the count.
    ASSERT_EQ(progress.size(), 3u) << run.stderr_text;
    const std::string source = c.through_stdin ? "standard input" : kInputs + "/" + c.input;
    EXPECT_EQ(progress[0].rfind("epaper_show: decoded " + source + ": " + c.decoded + "; ", 0), 0u) << progress[0];
    // Searched for rather than compared in place, because the text between the file's size and the
    // choice is not fixed by the case.
    EXPECT_NE(progress[0].find(std::string(", ") + c.choice), std::string::npos) << progress[0];
    if (c.settings.inks == epd_pictures::Inks::Bw) {
        // The picture has red in it, so an ink set that still allowed red would show up here.
        EXPECT_EQ(std::count(glass.inks.begin(), glass.inks.end(), epd_pictures::Ink::Red), 0);
        const std::vector<std::string> red_ram = lines_starting(log, "cmd 26");
        ASSERT_EQ(red_ram.size(), 1u);
        // The red RAM's 4,000 bytes all without red (sent inverted: 00), as --clear sends them.
        const auto at = std::find(log.begin(), log.end(), "cmd 26") - log.begin();
        // The command stands at index `at` and its data at `at` + 1 to `at` + 4000, so the log
        // needs at least `at` + 4001 lines. 4,000 is 250 times 16 bytes, as 122 dots do not fit
        // into 15.
        ASSERT_GE(log.size(), static_cast<std::size_t>(at) + 4001);
        for (long i = at + 1; i <= at + 4000; ++i) ASSERT_EQ(log[static_cast<std::size_t>(i)], "data 00") << i;
    }
    // One side is a std::string, so the texts are compared; two plain char pointers would be
    // compared by address.
    EXPECT_EQ(progress[1],
              std::string("epaper_show: refreshing (") + (c.refresh == std::string("C7") ? "fast" : "full") + ")");
    EXPECT_EQ(progress[2].rfind("epaper_show: done, the refresh took ", 0), 0u) << progress[2];
    expect_summary(run, "1 refresh, 0 violations, " + counted(notes.size(), "note", "notes") +
                            ", panel asleep, glass mixed");
}

// Each name is used three times: for the directory of the run, with "_preview" added for its twin,
// and as the name of the test, which allows letters, digits and underscores. A new case therefore
// needs both runs. The JPEG cases name the stored size first, 200 x 300, and the size after
// turning, 300 x 200, in brackets; jpeg_named_png expects "JPEG" although the file ends in .png,
// because the content decides.
INSTANTIATE_TEST_SUITE_P(
    Runs, ShownAsPredicted,
    testing::Values(
        ShowCase{"defaults", {}, "F7"}, ShowCase{"fast", {}, "C7"},
        ShowCase{"turned_cover_nearest",
                 {90, epd_pictures::Fit::Cover, epd_pictures::Dither::None},
                 "F7",
                 false,
                 "photo.png",
                 "300 x 200 PNG",
                 "dither none"},
        ShowCase{"stretch_270", {270, epd_pictures::Fit::Stretch}, "F7"}, ShowCase{"stdin", {}, "F7", true},
        ShowCase{"jpeg_oriented", {}, "F7", false, "photo.jpg", "200 x 300 JPEG, EXIF orientation 6 (300 x 200)"},
        ShowCase{"jpeg_stdin", {}, "F7", true, "photo.jpg", "200 x 300 JPEG, EXIF orientation 6 (300 x 200)"},
        ShowCase{"jpeg_named_png", {180}, "F7", false, "photo-jpeg.png", "300 x 200 JPEG"},
        ShowCase{"black_and_white", bw_settings(), "F7", false, "photo.png", "300 x 200 PNG",
                 "photo: diffusion, inks bw"},
        ShowCase{
            "graphics", {}, "F7", false, "sample-chart.png", "400 x 300 PNG", "graphics: strokes kept, levels auto"},
        ShowCase{"tone", tone_settings(), "F7", false, "photo.png", "300 x 200 PNG",
                 "dither ordered, levels auto, contrast 40"}),
    [](const testing::TestParamInfo<ShowCase>& info) { return std::string(info.param.run); });

// Clearing takes the same path to the panel as a picture, so the same notes are expected: one
// after the full refresh, none after the fast one. What differs is the end state, glass=white
// instead of mixed.
TEST(ShowProgram, ClearWhitensThePanelWithEitherRefresh) {
    for (const auto& [name, refresh] : {std::pair{"clear", "F7"}, std::pair{"clear_fast", "C7"}}) {
        const ShowRun& run = load_run(name);
        EXPECT_EQ(run.exit_code, 0) << run.stderr_text;
        const std::vector<std::string> log = run.wire_log();
        EXPECT_EQ(lines_starting(log, "refresh "),
                  std::vector<std::string>{std::string("refresh ") + refresh + " refresh-001.png"});
        const std::vector<std::string> notes = clean_notes(refresh);
        EXPECT_EQ(lines_starting(log, "note "), notes) << name;
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(log.back(),
                  "end refreshes=1 violations=0 notes=" + std::to_string(notes.size()) + " asleep=yes glass=white");
        expect_summary(run, "1 refresh, 0 violations, " + counted(notes.size(), "note", "notes") +
                                ", panel asleep, glass white");
    }
}

TEST(ShowProgram, AThreeInkPictureIsShownPixelForPixel) {
    const ShowRun& run = load_run("ink_glass");
    ASSERT_EQ(run.exit_code, 0) << run.stderr_text;
    // The input already has the panel's size and consists of ink colours, so fitting and dithering
    // have nothing to change. Any pixel that differs means that one of them altered a picture it
    // should have passed through.
    EXPECT_TRUE(same_pixels(read_picture(run.out_dir() + "/refresh-001.png"), show_test::ink_glass()));
}

// --- bad input -------------------------------------------------------------

class BadFile : public testing::TestWithParam<show_test::BadFile> {};

TEST_P(BadFile, IsRefusedInOneLineWithExit2AndNothingSent) {
    const show_test::BadFile& file = GetParam();
    const ShowRun& run = load_run("bad_" + file.name);
    EXPECT_EQ(run.exit_code, 2);
    std::string says = file.says;
    // Puts the real path in place of the word FILE. The cases read from standard input do not
    // contain the word and stay as they are.
    if (const std::size_t at = says.find("FILE"); at != std::string::npos)
        says.replace(at, 4, kInputs + "/" + show_test::bad_file_name(file));
    const std::vector<std::string> lines = run.stderr_lines();
    // One line in all, the board's lines included: a start-up line from the board would make it
    // two.
    ASSERT_EQ(lines.size(), 1u) << run.stderr_text;
    EXPECT_EQ(lines[0].rfind("epaper_show: " + says, 0), 0u) << lines[0];
    // A text ending in a space, such as "FILE: ", leaves the reason open, so the line must be
    // longer than it by at least one character. A text that ends otherwise is complete, and a line
    // of equal length is enough. The texts must not be empty, as back() needs a last character.
    EXPECT_GT(lines[0].size(), ("epaper_show: " + says).size() - (says.back() == ' ' ? 0 : 1)) << "no reason given";
    EXPECT_EQ(run.stdout_text, "");
    expect_board_untouched(run);
}

// The list of files is built when the tests are registered. An entry added to bad_files() becomes
// a test at once and fails until a run named bad_<name> exists.
INSTANTIATE_TEST_SUITE_P(Files, BadFile, testing::ValuesIn(show_test::bad_files()),
                         [](const testing::TestParamInfo<show_test::BadFile>& info) { return info.param.name; });

TEST(ShowProgram, BadCommandLinesAreRefusedInOneLineWithExit2) {
    const std::pair<const char*, const char*> cases[] = {
        {"option_unknown", "unknown option '--colour'"},
        {"option_bad_rotation", "--rotate takes 0, 90, 180 or 270, not '45'"},
        {"option_bad_fit", "--fit takes contain, cover or stretch, not 'fill'"},
        {"option_missing_value", "option --dither needs a value"},
        {"option_no_picture", "no picture given"},
        {"bad_directory", ""},
    };
    for (const auto& [name, says] : cases) {
        const ShowRun& run = load_run(name);
        EXPECT_EQ(run.exit_code, 2) << name;
        // An empty text marks the case whose message holds the path of the inputs, which is put
        // together here instead of in the table.
        const std::string expected = *says ? std::string("epaper_show: ") + says
                                           : "epaper_show: " + kInputs + "/bad-directory.png: Is a directory";
        ASSERT_EQ(run.stderr_lines().size(), 1u) << name << ": " << run.stderr_text;
        EXPECT_EQ(run.stderr_lines()[0].rfind(expected, 0), 0u) << run.stderr_lines()[0];
        expect_board_untouched(run);
    }
}

TEST(ShowProgram, APreviewToStandardOutputIsThePngAlone) {
    const ShowRun& run = load_run("preview_stdout");
    ASSERT_EQ(run.exit_code, 0) << run.stderr_text;
    expect_board_untouched(run);
    const std::string& png = run.stdout_text;
    epd_pictures::RgbaPicture picture;
    std::string error;
    // The bytes of standard output are decoded from memory as they are, so a line of progress
    // printed ahead of them would spoil the signature and fail here. That is why the program's
    // messages have to go to standard error.
    ASSERT_TRUE(epd_pictures::read_png(std::span(reinterpret_cast<const std::uint8_t*>(png.data()), png.size()),
                                       picture, &error))
        << error;
    // The same picture and settings as the run that wrote its preview to a file, so the
    // destination must make no difference to the pixels.
    EXPECT_TRUE(same_pixels(picture, read_picture(load_run("defaults_preview").dir + "/preview.png")));
    EXPECT_EQ(run.stderr_lines().back(), "epaper_show: preview written to standard output; the panel was left alone");
}

TEST(ShowProgram, APreviewNamingThePictureIsRefusedAndThePictureKept) {
    const ShowRun& run = load_run("bad_preview_is_input");
    EXPECT_EQ(run.exit_code, 2);
    ASSERT_EQ(run.stderr_lines().size(), 1u) << run.stderr_text;
    EXPECT_EQ(run.stderr_lines()[0].rfind("epaper_show: --preview names the picture itself", 0), 0u)
        << run.stderr_lines()[0];
    const std::string kept = epd_test::read_file(kInputs + "/photo.png");
    // Compares the file on disk with photo.png encoded afresh, byte for byte, which shows that the
    // refused run did not open its input for writing and empty it. Element 0 has to be photo.png
    // for this.
    EXPECT_EQ(std::vector<std::uint8_t>(kept.begin(), kept.end()), show_test::good_files()[0].bytes);
    expect_board_untouched(run);
}

TEST(ShowProgram, APreviewThatCannotBeWrittenLeavesThePanelAlone) {
    // The two cases fail at different moments: a path through a missing directory cannot be
    // opened, while /dev/full opens and then refuses the data. The second would go unseen by a
    // program that does not check its writes.
    const std::pair<const char*, std::string> cases[] = {
        {"bad_preview", kInputs + "/no/such/dir/preview.png: No such file or directory"},
        {"bad_preview_full", "/dev/full: No space left on device"},
    };
    for (const auto& [name, says] : cases) {
        const ShowRun& run = load_run(name);
        EXPECT_EQ(run.exit_code, 2) << name;
        // More than one line is allowed here, since the picture may have been decoded and reported
        // before the preview failed. The last line is compared whole.
        ASSERT_FALSE(run.stderr_lines().empty()) << name;
        EXPECT_EQ(run.stderr_lines().back(), "epaper_show: " + says) << name;
        expect_board_untouched(run);
    }
}

// --- the panel or its link fails --------------------------------------------

struct FailureCase {
    const char* run;
    // Empty for the cases where set-up succeeded; the test then expects the progress line
    // "refreshing (full)" in this place and does not read the field.
    const char* reason;  // when set-up failed, the library's reason, a line of its own before `says`
    const char* says;    // the program's line on standard error
    bool set_up;            // whether set-up succeeded
    friend void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.run; }
};

class PanelFailure : public testing::TestWithParam<FailureCase> {};

TEST_P(PanelFailure, GivesExit1) {
    const FailureCase& c = GetParam();
    const ShowRun& run = load_run(c.run);
    EXPECT_EQ(run.exit_code, 1) << run.stderr_text;
    // A panel that stops answering holds the one busy wait to the build's
    // limit; a link that was not set up is given up before any wait.
    if (c.set_up) {
        // Shows that the program waited the limit out and did not give up on a panel that might
        // only be slow.
        EXPECT_GE(run.milliseconds, EPD_BUSY_TIMEOUT_MS);
    }
    // Leaves 20 s beyond one busy wait for starting, decoding and closing, so a program that hangs
    // is caught.
    EXPECT_LT(run.milliseconds, EPD_BUSY_TIMEOUT_MS + 20000);
    EXPECT_EQ(run.stdout_text, "");
    const std::vector<std::string> progress = lines_starting(run.stderr_lines(), "epaper_show: ");
    ASSERT_FALSE(progress.empty()) << run.stderr_text;
    EXPECT_TRUE(progress.back().starts_with(std::string("epaper_show: ") + c.says)) << run.stderr_text;
    ASSERT_GE(progress.size(), 2u) << run.stderr_text;
    // The line before the last tells how far the program came: it had announced the refresh, or it
    // gave the library's reason for the failed set-up.
    EXPECT_EQ(progress[progress.size() - 2],
              std::string("epaper_show: ") + (c.set_up ? "refreshing (full)" : c.reason));
    const std::vector<std::string> log = run.wire_log();
    // Holds for both kinds of failure: 24 begins the transfer of a frame, and a panel that never
    // became ready must not be sent one.
    EXPECT_FALSE(has_line_starting(log, "cmd 24")) << "a frame went to a panel that did not answer";
    if (c.set_up) {
        ASSERT_TRUE(has_line_starting(log, "cmd "));
        // Even a panel that does not answer is sent the sleep command, as the last command of the
        // run.
        EXPECT_EQ(lines_starting(log, "cmd ").back(), "cmd 10") << "the panel was not sent to sleep";
    } else {
        // Without a link there is nothing to send to sleep, so neither a command nor a data line
        // may appear.
        EXPECT_FALSE(has_line_starting(log, "cmd ")) << "a byte reached the panel";
        EXPECT_FALSE(has_line_starting(log, "data "));
    }
}

// A panel stuck busy and a missing panel look the same to the program, so both expect the same
// message. The set-up cases differ in the device and error number named in the reason.
INSTANTIATE_TEST_SUITE_P(
    Faults, PanelFailure,
    testing::Values(
        FailureCase{"fault_setup_chip",
                    "opening /dev/gpiochip0 failed (lgpio error -78); run epaper_doctor to find out why",
                    "the panel link could not be set up", false},
        FailureCase{"fault_setup_spi",
                    "opening /dev/spidev0.0 failed (lgpio error -28); run epaper_doctor to find out why",
                    "the panel link could not be set up", false},
        FailureCase{"fault_stuck_busy", "", "the panel stopped answering", true},
        FailureCase{"fault_no_panel", "", "the panel stopped answering", true}),
    [](const testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.run); });

// --- stopped by a signal ------------------------------------------------------

struct StopCase {
    const char* run;    // stopped_<run>
    const char* clean;  // the uninterrupted run it is compared with
    // Counts lines from 1: event 2 means that two lines, indices 0 and 1, had been written. The
    // line at index `event` is the first that came after the signal.
    std::size_t event;  // the line of the clean wire.log after which the signal came
    int signal_number;
    friend void PrintTo(const StopCase& c, std::ostream* os) { *os << c.run; }
};

class Stopped : public testing::TestWithParam<StopCase> {};

// The clean run's lines up to the next safe point, the sleep command if the
// panel was awake there, the reset line released if the link was closed while
// it was low; exit 128 + the signal, the stop's line on standard error after
// the progress, nothing on standard output, and the link closed.
TEST_P(Stopped, AtTheNextSafePointWithThePanelAsleep) {
    const StopCase& c = GetParam();
    const ShowRun& run = load_run(std::string("stopped_") + c.run);
    std::vector<std::string> clean = load_run(c.clean).wire_log();
    ASSERT_FALSE(clean.empty());
    // The end line sums up the whole clean run and would differ for a stopped one; the stopped
    // run's own end line is taken off and checked separately below.
    clean.pop_back();  // its end line

    // The shell's convention for a program ended by a signal: 130 for SIGINT, 143 for SIGTERM and
    // 129 for SIGHUP.
    EXPECT_EQ(run.exit_code, 128 + c.signal_number) << run.stderr_text;
    // libepaper sends a command's data as one transfer: a stop asked during it
    // is seen at the transfer's end.
    const std::size_t lines = epd_test::lines_to_safe_point(clean, epd_test::end_of_transfer(clean, c.event));
    const epd_test::PanelAfter panel = epd_test::panel_after(clean, lines);
    std::vector<std::string> expected(clean.begin(), clean.begin() + static_cast<std::ptrdiff_t>(lines));
    // Added before the reset line is looked at, because the program puts the panel to sleep while
    // the link is still open and releases the line afterwards.
    if (panel.awake) expected.insert(expected.end(), {"cmd 10", "data 01"});
    // Searches from the end, so only the latest reset counts; a low level that was followed by
    // "reset 1" needs nothing more. With no reset line in the log nothing is added.
    const auto last_reset = std::find_if(expected.rbegin(), expected.rend(),
                                         [](const std::string& line) { return line.starts_with("reset "); });
    if (last_reset != expected.rend() && *last_reset == "reset 0") expected.push_back("reset 1");

    std::vector<std::string> log = run.wire_log();
    ASSERT_FALSE(log.empty());
    const std::string end = log.back();
    log.pop_back();
    // Knows three signals and calls any other HUP, so a case with a new signal has to be added
    // here too.
    const char* signal_name = c.signal_number == SIGINT ? "INT" : c.signal_number == SIGTERM ? "TERM" : "HUP";
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), std::string("signal ") + signal_name);  // the board's note of the stop signal
    // With the end line and the signal line gone, what remains is what went over the wire, and it
    // must equal the expected lines without one missing or extra.
    log.pop_back();
    EXPECT_EQ(log, expected);
    const int refreshes = epd_test::refreshes_in(clean, lines);
    const std::size_t note_lines = lines_starting(expected, "note ").size();
    const std::string notes = std::to_string(note_lines);
    // Compares the beginning only, as the state of the glass follows in the same line and is
    // checked through the summary. A panel that was never initialised is reported as not asleep,
    // and one that was must be asleep by now, whether by this stop or by the run itself.
    EXPECT_EQ(end.rfind("end refreshes=" + std::to_string(refreshes) + " violations=0 notes=" + notes +
                            " asleep=" + (panel.initialised ? "yes" : "no"),
                        0),
              0u)
        << end;
    // The glass starts white on the virtual board, so it is mixed only if a refresh of the picture
    // took place before the stop.
    expect_summary(run, counted(static_cast<std::size_t>(refreshes), "refresh", "refreshes") + ", 0 violations, " +
                            counted(note_lines, "note", "notes") + ", panel " +
                            (panel.initialised ? "asleep" : "awake") + ", glass " + (refreshes ? "mixed" : "white") +
                            "; interrupted by SIG" + signal_name);

    // A signal that comes while the panel refreshes is said at once, with the
    // most the wait can still take: the whole limit, as it has just begun.
    std::vector<std::string> said;
    // Adding 999 before dividing rounds up to whole seconds: 2000 ms gives 2 and 2001 ms gives 3.
    // The user is thus not told a time shorter than the limit.
    if (epd_test::waits_before_safe_point(clean, c.event, lines))
        said.push_back("epaper_show: interrupted: waiting for the panel's refresh to end (at most " +
                       std::to_string((EPD_BUSY_TIMEOUT_MS + 999) / 1000) + " s)");
    // The sleep is mentioned only when this stop sent it; a panel already asleep, or not yet
    // awake, gets the short line.
    said.push_back(panel.awake ? "epaper_show: interrupted: panel put to sleep" : "epaper_show: interrupted");
    const std::vector<std::string> progress = lines_starting(run.stderr_lines(), "epaper_show: ");
    ASSERT_GE(progress.size(), said.size()) << run.stderr_text;
    // Compares the last one or two lines only, because how much progress came before them depends
    // on where the signal fell.
    EXPECT_EQ(std::vector<std::string>(progress.end() - static_cast<std::ptrdiff_t>(said.size()), progress.end()), said)
        << run.stderr_text;
    EXPECT_EQ(run.stdout_text, "");
    const std::vector<std::string> calls = epd_test::split_lines(epd_test::read_file(run.calls_file()));
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[calls.size() - 2].rfind("lgSpiClose(", 0), 0u) << calls[calls.size() - 2];
    EXPECT_EQ(calls.back().rfind("lgGpiochipClose(", 0), 0u) << calls.back();
    // Holds also for the signal that comes after the sleep command: an interrupted run does not
    // claim to be done.
    EXPECT_FALSE(has_line_starting(run.stderr_lines(), "epaper_show: done")) << run.stderr_text;
}

// The events are line counts in the clean runs and spread over them: reset, the data of a command,
// the frame, the refresh, after the sleep command, and the second transfer of a fast run. The test
// below ties these numbers to the log, so the two change together.
INSTANTIATE_TEST_SUITE_P(
    Signals, Stopped,
    testing::Values(StopCase{"before_init", "defaults", 2, SIGINT}, StopCase{"fixed_command", "defaults", 8, SIGTERM},
                    StopCase{"ram", "defaults", 2000, SIGHUP}, StopCase{"refresh", "defaults", 8042, SIGINT},
                    StopCase{"asleep", "defaults", 8046, SIGTERM}, StopCase{"fast_ram", "fast", 6000, SIGINT}),
    [](const testing::TestParamInfo<StopCase>& info) { return std::string(info.param.run); });

// The chosen lines are what their names say, so a change of the clean run
// cannot quietly move the stops elsewhere.
TEST(ShowProgram, TheStopsFallWhereTheyAreMeantTo) {
    const std::vector<std::string> full = load_run("defaults").wire_log();
    const std::vector<std::string> fast = load_run("fast").wire_log();
    // The indices below go up to 8045, and the slices need 8 and 2000 lines of the one log and
    // 6000 of the other; a shorter log must end the test here rather than be read past its end.
    ASSERT_GT(full.size(), 8046u);
    ASSERT_GT(fast.size(), 6000u);
    EXPECT_EQ(full[1], "reset 0");
    // The last command among the first eight lines is the one in progress when the signal of event
    // 8 comes. The next check shows that its data was not finished, which puts the stop in the
    // middle of a transfer.
    EXPECT_EQ(lines_starting(std::vector<std::string>(full.begin(), full.begin() + 8), "cmd ").back(), "cmd 01");
    EXPECT_TRUE(full[8].starts_with("data ")) << "line 8 is not inside the data of 0x01";
    EXPECT_EQ(lines_starting(std::vector<std::string>(full.begin(), full.begin() + 2000), "cmd ").back(), "cmd 24");
    EXPECT_TRUE(full[8041].starts_with("refresh "));
    EXPECT_EQ(full[8044], "cmd 10");
    EXPECT_EQ(full[8045], "data 01");
    EXPECT_EQ(lines_starting(std::vector<std::string>(fast.begin(), fast.begin() + 6000), "cmd ").back(), "cmd 26");
}

TEST(ShowProgram, HelpAndVersionExitZeroWithoutThePanel) {
    for (const char* name : {"help", "version"}) {
        const ShowRun& run = load_run(name);
        EXPECT_EQ(run.exit_code, 0) << name;
        // find must return 0, so the text stands at the very start of standard output, with
        // nothing printed ahead of it.
        EXPECT_EQ(run.stdout_text.find(name == std::string("help") ? "usage: epaper_show" : "epaper_show "), 0u)
            << run.stdout_text;
        EXPECT_EQ(run.stderr_text, "");
        expect_board_untouched(run);
    }
}

// --- the README's pictures ---------------------------------------------------

TEST(ShowDocs, BeforeAndAfterPicturesMatchTheProgram) {
    // Made once and used for two examples, which show the same picture before and differ in how it
    // is turned into inks.
    const epd_pictures::SamplePicture diagram = epd_pictures::sample_diagram();
    // The run's name in docs/, and its sample.
    const std::pair<const char*, epd_pictures::SamplePicture> examples[] = {
        {"gradient", epd_pictures::sample_gradient()},
        {"chart", epd_pictures::sample_chart()},
        {"diagram", diagram},
        {"diagram-nearest", diagram},
    };
    for (const auto& [name, sample] : examples) {
        // Named after the sample, up to the first dot, and not after the run, so "diagram" and
        // "diagram-nearest" share one picture from before. The picture from after is named after
        // the run.
        const std::string before = std::string(EPD_DOCS_DIR) + "/show-" + sample.name.substr(0, sample.name.find('.'));
        const std::string docs = std::string(EPD_DOCS_DIR) + "/show-" + name;
        epd_pictures::RgbaPicture picture;
        picture.width = sample.width;
        picture.height = sample.height;
        // Adds an opaque alpha to the sample's three bytes a pixel, as the PNG reader returns four
        // and same_pixels compares them all.
        for (std::size_t i = 0; i < sample.rgb.size(); i += 3)
            picture.rgba.insert(picture.rgba.end(), {sample.rgb[i], sample.rgb[i + 1], sample.rgb[i + 2], 255});
        // Does not end the test, so one pass names every outdated picture and not just the first.
        // A run that failed does end it, since it has no result to compare.
        EXPECT_TRUE(same_pixels(picture, read_picture(before + "-before.png")))
            << before << "-before.png is out of date: build the regenerate_show_docs_images target";

        const ShowRun& run = load_run(std::string("docs_") + name);
        ASSERT_EQ(run.exit_code, 0) << run.stderr_text;
        // Compared as decoded pixels, not as files, so a PNG that was merely compressed in another
        // way still counts as up to date.
        EXPECT_TRUE(same_pixels(read_picture(run.out_dir() + "/contact-sheet.png"), read_picture(docs + "-after.png")))
            << docs << "-after.png is out of date: build the regenerate_show_docs_images target";
    }
}

}  // namespace
