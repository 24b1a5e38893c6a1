// What the board's files of a whole run are when they cannot all be written,
// and when two runs share an out directory: each failing file is said once on
// stderr with the system's reason, a failed file ends with a whole line, the
// summary names what is incomplete, and the program's standard output and
// exit status stay those of a clean run.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "png_file.h"
#include "program_process.h"
#include "run_record.h"
#include "test_files.h"
#include "vcd_reader.h"

namespace {

namespace fs = std::filesystem;
using epd_test::read_file;
using epd_test::split_lines;

std::size_t count_lines(const std::vector<std::string>& lines, const std::string& line) {
    return static_cast<std::size_t>(std::count(lines.begin(), lines.end(), line));
}

bool is_prefix(const std::vector<std::string>& part, const std::vector<std::string>& whole) {
    return part.size() <= whole.size() && std::equal(part.begin(), part.end(), whole.begin());
}

// One way for the files to fail. `prepare` gets the out directory (not yet
// made) and the start to adjust; `failure` and `clause` name the expected
// stderr line and summary clauses, with DIR for the out directory.
struct FailureCase {
    const char* name;
    std::function<void(const std::string& dir, epd_test::ProgramStart& start)> prepare;
    std::string failure;
    std::string clause;
    bool wire_log_whole;  // wire.log is the clean run's, end line included
    friend void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }
};

// The summary without its time on a panel, which depends on how long the run
// took (the wiringPi program's, whose fast refreshes are timed as full ones);
// empty if that clause is missing.
std::string without_panel_time(const std::string& summary) {
    static const std::regex clause(
        "; on a panel about [0-9]+ s \\(each fast refresh timed as a full one: the datasheet gives no refresh "
        "time\\);");
    if (!std::regex_search(summary, clause)) return {};
    return std::regex_replace(summary, clause, ";");
}

std::string with_dir(std::string text, const std::string& dir) {
    for (std::size_t at; (at = text.find("DIR")) != std::string::npos;) text.replace(at, 3, dir);
    return text;
}

class FailingFiles : public testing::TestWithParam<FailureCase> {};

// The wiringPi program: its run is short, with 18 refreshes.
TEST_P(FailingFiles, AreSaidOnceWithTheirReasonAndTheSummaryNamesThem) {
    const FailureCase& c = GetParam();
    const std::string run = epd_test::fresh_dir(std::string("files_") + c.name);
    fs::create_directories(run);
    const std::string dir = run + "/out";
    epd_test::ProgramStart start{.program = epd_test::virtual_program("wiringpi"),
                                 .env = {"EPD_VIRTUAL_OUT=" + dir},
                                 .stdout_path = run + "/stdout",
                                 .stderr_path = run + "/stderr"};
    c.prepare(dir, start);
    // (A run held up by its files is ended after a minute.)
    const epd_test::ProgramEnd end = epd_test::wait_program_for(epd_test::start_program(start), 60);
    std::error_code ignored;

    const RunRecord& clean = load_run("wiringpi");
    EXPECT_TRUE(end.exited && end.code == 0) << "exit " << end.code << ", signal " << end.signal;
    EXPECT_EQ(read_file(run + "/stdout"), clean.stdout_text);
    const std::vector<std::string> err = split_lines(read_file(run + "/stderr"));
    ASSERT_FALSE(err.empty());
    EXPECT_EQ(count_lines(err, with_dir(c.failure, dir)), 1u) << read_file(run + "/stderr");
    // The notes are read in wire.log, when there is one.
    const std::string notes = c.clause.starts_with("no files written")
                                  ? "41 notes (not faults: what the datasheet leaves open)"
                                  : "41 notes (not faults: what the datasheet leaves open; in wire.log's note lines)";
    EXPECT_EQ(without_panel_time(err.back()), "virtual board: 18 refreshes, 0 violations, " + notes +
                                                  ", panel asleep, glass white; " + with_dir(c.clause, dir));

    // A trace that was written is one run's whole dump, not mixed with another output.
    for (const std::string& setting : start.env) {
        if (!setting.starts_with("EPD_VIRTUAL_VCD=")) continue;
        const std::string trace = setting.substr(std::string("EPD_VIRTUAL_VCD=").size());
        if (!fs::is_regular_file(trace) || c.clause.find("trace ") != std::string::npos ||
            c.failure.find("EPD_VIRTUAL_VCD '") != std::string::npos)
            continue;
        const std::string text = read_file(trace);
        EXPECT_TRUE(text.starts_with("$comment")) << trace;
        EXPECT_EQ(text.find('\0'), std::string::npos) << trace;
        std::size_t definitions = 0;
        for (std::size_t at = 0; (at = text.find("$enddefinitions", at)) != std::string::npos; ++at) ++definitions;
        EXPECT_EQ(definitions, 1u) << trace;
    }

    // No picture is left cut short, nor its temporary file.
    for (const auto& entry : fs::directory_iterator(dir, std::filesystem::directory_options::none, ignored)) {
        const std::string name = entry.path().filename().string();
        EXPECT_EQ(name.find(".part-"), std::string::npos) << name;
        if (name.ends_with(".png") && entry.is_regular_file(ignored)) {
            epd_pictures::RgbaPicture picture;
            EXPECT_TRUE(epd_pictures::read_png(entry.path().string(), picture)) << name << " is not a whole PNG";
        }
    }
    EXPECT_EQ(fs::exists(dir + "/contact-sheet.png"), c.clause.find("contact-sheet.png") == std::string::npos &&
                                                          c.clause.find("no files written") == std::string::npos);

    // (A wire.log that stands for /dev/full reads zeros without end.)
    const std::string log =
        fs::is_regular_file(fs::symlink_status(dir + "/wire.log")) ? read_file(dir + "/wire.log") : "";
    if (c.wire_log_whole) {
        EXPECT_TRUE(split_lines(log) == clean.wire_log) << "wire.log differs from the clean run's";
    } else if (!log.empty()) {
        EXPECT_EQ(log.back(), '\n') << "wire.log ends in the middle of a line";
        EXPECT_TRUE(is_prefix(split_lines(log), clean.wire_log)) << "wire.log is not the clean run's first lines";
        EXPECT_FALSE(split_lines(log).back().starts_with("end ")) << "an incomplete wire.log with an end line";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Runs, FailingFiles,
    testing::Values(
        // Only a regular file (or /dev/null) takes an output: a device or a
        // FIFO is refused, and opened without blocking.
        FailureCase{"wire_log_a_device",
                    [](const std::string& dir, epd_test::ProgramStart&) {
                        fs::create_directories(dir);
                        fs::create_symlink("/dev/full", dir + "/wire.log");
                    },
                    "virtual board: DIR/wire.log: a character device, not a regular file",
                    "incomplete: wire.log (a character device, not a regular file); the rest in DIR", false},
        FailureCase{"wire_log_a_fifo",
                    [](const std::string& dir, epd_test::ProgramStart&) {
                        fs::create_directories(dir);
                        ASSERT_EQ(mkfifo((dir + "/wire.log").c_str(), 0600), 0);
                    },
                    "virtual board: DIR/wire.log: a FIFO, not a regular file",
                    "incomplete: wire.log (a FIFO, not a regular file); the rest in DIR", false},
        FailureCase{"picture_a_fifo",
                    [](const std::string& dir, epd_test::ProgramStart&) {
                        fs::create_directories(dir);
                        ASSERT_EQ(mkfifo((dir + "/refresh-001.png").c_str(), 0600), 0);
                    },
                    "virtual board: DIR/refresh-001.png: a FIFO, not a regular file",
                    "incomplete: refresh-001.png (a FIFO, not a regular file); the rest in DIR", true},
        FailureCase{"trace_a_fifo",
                    [](const std::string& dir, epd_test::ProgramStart& start) {
                        fs::create_directories(dir);
                        ASSERT_EQ(mkfifo((dir + "/../trace.vcd").c_str(), 0600), 0);
                        start.env.push_back("EPD_VIRTUAL_VCD=" + dir + "/../trace.vcd");
                    },
                    "virtual board: DIR/../trace.vcd: a FIFO, not a regular file",
                    "incomplete: trace DIR/../trace.vcd (a FIFO, not a regular file); wire.log and PNGs in DIR", true},
        FailureCase{
            "trace_a_device",
            [](const std::string&, epd_test::ProgramStart& start) { start.env.push_back("EPD_VIRTUAL_VCD=/dev/full"); },
            "virtual board: /dev/full: a character device, not a regular file",
            "incomplete: trace /dev/full (a character device, not a regular file); wire.log and PNGs in DIR", true},
        FailureCase{
            "call_record_a_device",
            [](const std::string&, epd_test::ProgramStart& start) {
                start.env.push_back("EPD_VIRTUAL_CALLS=/dev/full");
            },
            "virtual board: /dev/full: a character device, not a regular file",
            "incomplete: call record /dev/full (a character device, not a regular file); wire.log and PNGs in DIR",
            true},
        // A trace or call record that names another output's file is refused
        // in one line, by path however spelled or by inode; the run is clean.
        FailureCase{"trace_names_wire_log",
                    [](const std::string& dir, epd_test::ProgramStart& start) {
                        start.env.push_back("EPD_VIRTUAL_VCD=" + dir + "/wire.log");
                    },
                    "virtual board: EPD_VIRTUAL_VCD 'DIR/wire.log' ignored (it names the out directory's wire.log)",
                    "wire.log and PNGs in DIR", true},
        FailureCase{"call_record_links_to_a_picture",
                    [](const std::string& dir, epd_test::ProgramStart& start) {
                        fs::create_directories(dir);
                        fs::create_symlink(dir + "/refresh-002.png", dir + "/../calls");
                        start.env.push_back("EPD_VIRTUAL_CALLS=" + dir + "/../calls");
                    },
                    "virtual board: EPD_VIRTUAL_CALLS 'DIR/../calls' ignored (it names the out directory's "
                    "refresh-002.png)",
                    "wire.log and PNGs in DIR", true},
        FailureCase{"call_record_is_the_trace",
                    [](const std::string& dir, epd_test::ProgramStart& start) {
                        fs::create_directories(dir);
                        start.env.push_back("EPD_VIRTUAL_VCD=" + dir + "/../trace.vcd");
                        start.env.push_back("EPD_VIRTUAL_CALLS=" + dir + "/.././trace.vcd");
                    },
                    "virtual board: EPD_VIRTUAL_CALLS 'DIR/.././trace.vcd' ignored (it names the file of "
                    "EPD_VIRTUAL_VCD)",
                    "wire.log and PNGs in DIR", true},
        FailureCase{"call_record_a_hard_link_to_the_trace",
                    [](const std::string& dir, epd_test::ProgramStart& start) {
                        fs::create_directories(dir);
                        std::ofstream(dir + "/../trace.vcd").put('x');
                        fs::create_hard_link(dir + "/../trace.vcd", dir + "/../calls");
                        start.env.push_back("EPD_VIRTUAL_VCD=" + dir + "/../trace.vcd");
                        start.env.push_back("EPD_VIRTUAL_CALLS=" + dir + "/../calls");
                    },
                    "virtual board: EPD_VIRTUAL_CALLS 'DIR/../calls' ignored (it names the file of EPD_VIRTUAL_VCD)",
                    "wire.log and PNGs in DIR", true},
        // Directories where the first three pictures would go.
        FailureCase{"pictures_in_the_way",
                    [](const std::string& dir, epd_test::ProgramStart&) {
                        for (const char* name : {"refresh-001.png", "refresh-002.png", "refresh-003.png"})
                            fs::create_directories(dir + "/" + name);
                    },
                    "virtual board: DIR/refresh-001.png: Is a directory",
                    "incomplete: refresh-001.png and 2 more PNGs (Is a directory); the rest in DIR", true},
        // wire.log (about 600 kB) meets the limit part of the way through a
        // write; each PNG stays below it. The limit's signal, whose default
        // action ends the process, is the board's write error.
        FailureCase{"file_size_limit",
                    [](const std::string&, epd_test::ProgramStart& start) { start.file_size_limit = 100000; },
                    "virtual board: DIR/wire.log: File too large",
                    "incomplete: wire.log (File too large); the rest in DIR", false},
        // The contact sheet (about 34 kB) meets it too, and is not left cut.
        FailureCase{"file_size_limit_and_the_sheet",
                    [](const std::string&, epd_test::ProgramStart& start) { start.file_size_limit = 20000; },
                    "virtual board: DIR/contact-sheet.png: File too large",
                    "incomplete: wire.log (File too large), contact-sheet.png (File too large); the rest in DIR",
                    false},
        FailureCase{"read_only_directory",
                    [](const std::string& dir, epd_test::ProgramStart& start) {
                        fs::create_directories(dir);
                        fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                                 fs::perms::group_exec | fs::perms::others_read |
                                                 fs::perms::others_exec);
                        start.unprivileged = true;  // root could write there all the same
                    },
                    "virtual board: DIR: Permission denied; no files written there",
                    "no files written (DIR: Permission denied)", false}),
    [](const testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

// A second run into the directory of one in progress, and into its trace,
// writes nothing there and says so; the first run's files are all its own.
TEST(TwoRunsIntoOneDirectory, TheSecondWritesNothingThereNorIntoTheTraceAndSaysSo) {
    const std::string run = epd_test::fresh_dir("files_two_runs");
    fs::create_directories(run);
    const std::string dir = run + "/out";
    const std::string trace = run + "/trace.vcd";
    const auto start = [&](const std::string& program) {
        return epd_test::start_program({.program = epd_test::virtual_program(program),
                                        .env = {"EPD_VIRTUAL_OUT=" + dir, "EPD_VIRTUAL_VCD=" + trace},
                                        .stdout_path = run + "/" + program + ".stdout",
                                        .stderr_path = run + "/" + program + ".stderr"});
    };
    const pid_t first = start("lgpio");  // about 7 s, mostly asleep
    ASSERT_TRUE(epd_test::wait_until([&] { return fs::exists(dir + "/wire.log"); }, 20));
    const epd_test::ProgramEnd second_end = epd_test::wait_program(start("wiringpi"));
    const epd_test::ProgramEnd first_end = epd_test::wait_program(first);

    EXPECT_TRUE(second_end.exited && second_end.code == 0) << "exit " << second_end.code;
    EXPECT_EQ(read_file(run + "/wiringpi.stdout"), load_run("wiringpi").stdout_text);
    const std::vector<std::string> err = split_lines(read_file(run + "/wiringpi.stderr"));
    ASSERT_EQ(err.size(), 4u) << read_file(run + "/wiringpi.stderr");
    EXPECT_EQ(err[0], "virtual board: trace of the lines in " + trace);
    EXPECT_EQ(err[1], "virtual board: " + dir + ": another run holds it; no files written there");
    EXPECT_EQ(err[2], "virtual board: " + trace + ": another run writes it");
    EXPECT_EQ(without_panel_time(err[3]),
              "virtual board: 18 refreshes, 0 violations, 41 notes (not faults: what the datasheet leaves open), "
              "panel asleep, glass white; incomplete: trace " +
                  trace + " (another run writes it); no files written (" + dir + ": another run holds it)");

    EXPECT_TRUE(first_end.exited && first_end.code == 0) << "exit " << first_end.code;
    const RunRecord& clean = load_run("lgpio");
    EXPECT_TRUE(split_lines(read_file(dir + "/wire.log")) == clean.wire_log) << "wire.log is not the lgpio run's";
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(dir)) files.push_back(entry.path().filename().string());
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"contact-sheet.png", "refresh-001.png", "refresh-002.png",
                                               "refresh-003.png", "wire.log"}));
    for (const char* name : {"refresh-001.png", "refresh-002.png", "refresh-003.png", "contact-sheet.png"})
        EXPECT_EQ(read_file(dir + "/" + name), read_file(std::string(EPD_RUNS_DIR) + "/lgpio/out/" + name)) << name;
    const std::string text = read_file(trace);
    EXPECT_TRUE(text.starts_with("$comment Written by the virtual board for epaper_demo_lgpio ")) << text.substr(0, 80);
    EXPECT_EQ(text.find('\0'), std::string::npos) << "the trace was emptied under the first run";
    EXPECT_EQ(text.find("epaper_demo_wiringpi"), std::string::npos);
    const vcd_test::Vcd vcd = vcd_test::read_vcd(trace);
    ASSERT_TRUE(vcd.ok) << vcd.error;
    EXPECT_TRUE(vcd.times_increase);
    const auto bytes = std::count_if(clean.wire_log.begin(), clean.wire_log.end(), [](const std::string& line) {
        return line.starts_with("cmd ") || line.starts_with("data ");
    });
    EXPECT_EQ(vcd_test::decode_spi(vcd).bytes.size(), static_cast<std::size_t>(bytes)) << "bytes of the lgpio run";
}

}  // namespace
