// The manual's tables of exit statuses and of the lines the programs print
// (docs/demos.md and docs/epaper_show.md), held against the programs: every row of the exit-status table is run (on
// the virtual board, and on the real libraries when they were found) and must
// end as the row says; every line the runs print on standard output must be a
// row of its program's table, with the line ending the row gives, and every
// row must be printed by some run.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "program_process.h"
#include "run_record.h"
#include "test_files.h"

namespace {

using epd_test::read_file;
using epd_test::split_lines;

// --- The manual's tables -----------------------------------------------------

// The lines of `page` from the heading `heading` to the next heading of the
// same or a higher level.
std::vector<std::string> section(const std::vector<std::string>& page, const std::string& heading) {
    const std::string level = heading.substr(0, heading.find(' ') + 1);
    std::vector<std::string> lines;
    bool inside = false;
    for (const std::string& line : page) {
        if (inside && line.starts_with("#") && line.find(' ') <= level.size() - 1 && line != heading) break;
        if (line == heading) inside = true;
        if (inside) lines.push_back(line);
    }
    return lines;
}

// The cells of a table row "| a | b | c |".
std::vector<std::string> cells(const std::string& row) {
    std::vector<std::string> out;
    std::size_t start = 1;
    for (std::size_t bar; (bar = row.find(" |", start)) != std::string::npos; start = bar + 2) {
        std::string cell = row.substr(start, bar - start);
        cell.erase(0, cell.find_first_not_of(' '));
        out.push_back(cell);
    }
    return out;
}

// The body rows of the tables among `lines`.
std::vector<std::vector<std::string>> table_rows(const std::vector<std::string>& lines) {
    std::vector<std::vector<std::string>> rows;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (!lines[i].starts_with("| ") || lines[i].starts_with("|---")) continue;
        if (i + 1 < lines.size() && lines[i + 1].starts_with("|---")) continue;  // a header
        rows.push_back(cells(lines[i]));
    }
    return rows;
}

// A page of the manual, docs/NAME, as its lines.
std::vector<std::string> page(const std::string& name) {
    return split_lines(read_file(std::string(EPD_DOCS_DIR) + "/" + name));
}

std::string unquoted(const std::string& cell) {
    return cell.size() >= 2 && cell.front() == '`' && cell.back() == '`' ? cell.substr(1, cell.size() - 2) : cell;
}

// --- Runs --------------------------------------------------------------------

struct ProgramRun {
    std::string label;
    std::string program;  // epaper_demo_lgpio, epaper_demo_wiringpi, epaper_show
    epd_test::ProgramEnd end;
    int signal = 0;  // the signal that stopped it, for the rows of signals
    std::string stdout_text;
    std::string stderr_text;
};

// A run that a fixture made (tests/programs/runs or tests/show/runs).
ProgramRun fixture(const std::string& dir, const std::string& program, const std::string& name, int signal = 0) {
    const std::string path = dir + "/" + name;
    ProgramRun run{name, program, {}, signal, read_file(path + "/stdout"), read_file(path + "/stderr")};
    const std::string code = read_file(path + "/exit_code");
    run.end.exited = !code.empty();
    run.end.code = code.empty() ? -1 : std::stoi(code);
    return run;
}

ProgramRun demo_fixture(const std::string& name, int signal = 0) {
    const std::string program = name.starts_with("lgpio") ? "epaper_demo_lgpio" : "epaper_demo_wiringpi";
    return fixture(EPD_RUNS_DIR, program, name, signal);
}

ProgramRun show_fixture(const std::string& name, int signal = 0) {
    return fixture(EPD_SHOW_RUNS_DIR, "epaper_show", name, signal);
}

// A fresh run of one program; the runs of a table are started together.
struct Fresh {
    std::string label;
    std::string program;
    epd_test::ProgramStart start;
    int signal = 0;
};

// Each test (a process of its own under CTest) makes the runs in folders of
// its own, so tests that run at once do not share them.
std::string work_dir(const std::string& label) {
    const std::string test = testing::UnitTest::GetInstance()->current_test_info()->name();
    const std::string dir = epd_test::fresh_dir("manual_" + test + "_" + label);
    std::filesystem::create_directories(dir);
    chmod(dir.c_str(), 0777);  // an unprivileged run writes its board's files there too
    return dir + "/";
}

Fresh fresh(const std::string& label, const std::string& program, const std::string& path,
            std::vector<std::string> args, std::vector<std::string> env, int signal = 0) {
    const std::string dir = work_dir(label);
    env.push_back("EPD_VIRTUAL_OUT=" + dir + "out");
    return {label, program,
            epd_test::ProgramStart{.program = path,
                                   .args = std::move(args),
                                   .env = std::move(env),
                                   .stdout_path = dir + "stdout",
                                   .stderr_path = dir + "stderr"},
            signal};
}

std::vector<ProgramRun> run_all(const std::vector<Fresh>& fresh_runs) {
    std::vector<epd_test::ProgramStart> starts;
    for (const Fresh& f : fresh_runs) starts.push_back(f.start);
    const std::vector<epd_test::ProgramEnd> ends = epd_test::run_programs(starts, 8);
    std::vector<ProgramRun> runs;
    for (std::size_t i = 0; i < fresh_runs.size(); ++i)
        runs.push_back({fresh_runs[i].label, fresh_runs[i].program, ends[i], fresh_runs[i].signal,
                        read_file(fresh_runs[i].start.stdout_path), read_file(fresh_runs[i].start.stderr_path)});
    return runs;
}

// A run stopped by `first` once its board has started and, 100 ms later, by
// `second`, while a stuck busy line holds its first wait.
ProgramRun twice_signalled(const std::string& label, const std::string& program, const std::string& path,
                    std::vector<std::string> args) {
    Fresh f = fresh(label, program, path, std::move(args), {"EPD_VIRTUAL_FAULTS=stuck-busy"}, SIGTERM);
    const std::string out = f.start.env.back().substr(std::string("EPD_VIRTUAL_OUT=").size());
    const pid_t pid = epd_test::start_program(f.start);
    epd_test::wait_until([&] { return std::filesystem::exists(out + "/wire.log"); }, 20);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    kill(pid, SIGINT);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    kill(pid, SIGTERM);
    return {label, program, epd_test::wait_program(pid), SIGTERM, read_file(f.start.stdout_path),
            read_file(f.start.stderr_path)};
}

// The line number (from 1) of the first `line` in a clean run's wire.log.
std::size_t event_of(const std::string& run, const std::string& line) {
    const std::vector<std::string>& log = load_run(run).wire_log;
    return static_cast<std::size_t>(std::find(log.begin(), log.end(), line) - log.begin()) + 1;
}

[[maybe_unused]] bool this_machine_is_a_pi() {
    return std::filesystem::exists("/proc/device-tree/system/linux,revision") ||
           read_file("/proc/cpuinfo").find("\nRevision") != std::string::npos;
}

// The real wiringPi maps the registers of whatever device it opens: its runs
// here go only where none can be opened (unprivileged, no gpiomem device).
[[maybe_unused]] bool register_devices_closed() {
    return !std::filesystem::exists("/dev/gpiomem") && !std::filesystem::exists("/dev/gpiomem0") &&
           (geteuid() == 0 || access("/dev/mem", W_OK) != 0);
}

// Every run of the tables, made once.
const std::vector<ProgramRun>& runs() {
    static const std::vector<ProgramRun> all = [] {
        std::vector<ProgramRun> out;
        for (const char* name : {"lgpio", "lgpio_pi5", "lgpio_no_panel", "lgpio_stuck_busy", "lgpio_chip_open",
                                 "lgpio_pi5_chip_open", "lgpio_spi_open", "lgpio_setup", "wiringpi", "wiringpi_no_panel",
                                 "wiringpi_stuck_busy", "wiringpi_setup", "wiringpi_chip_open"})
            out.push_back(demo_fixture(name));
        for (const char* name : {"defaults", "defaults_preview", "fast", "clear", "version", "help",
                                 "fault_setup_chip", "fault_setup_spi", "fault_stuck_busy", "fault_no_panel",
                                 "bad_missing", "bad_text", "bad_truncated_3", "bad_corrupt", "bad_too_wide",
                                 "bad_preview", "option_unknown", "option_no_picture"})
            out.push_back(show_fixture(name));
        out.push_back(show_fixture("stopped_before_init", SIGINT));
        out.push_back(show_fixture("stopped_refresh", SIGINT));
        out.push_back(show_fixture("stopped_ram", SIGHUP));
        out.push_back(show_fixture("stopped_fixed_command", SIGTERM));

        const std::string lgpio = epd_test::virtual_program("lgpio");
        const std::string wiringpi = epd_test::virtual_program("wiringpi");
        const std::string show = std::string(EPD_VIRTUAL_PROGRAMS_DIR) + "/epaper_show";
        const std::string lgpio_refresh = std::to_string(event_of("lgpio", "cmd 20"));
        const std::string wiringpi_refresh = std::to_string(event_of("wiringpi", "cmd 20"));
        std::vector<Fresh> fresh_runs = {
            fresh("lgpio_stopped_in_refresh", "epaper_demo_lgpio", lgpio, {},
                  {"EPD_VIRTUAL_INTERRUPT=" + lgpio_refresh + ":TERM"}, SIGTERM),
            fresh("lgpio_stopped_before_init", "epaper_demo_lgpio", lgpio, {}, {"EPD_VIRTUAL_INTERRUPT=2"}, SIGINT),
            fresh("lgpio_stopped_without_chip", "epaper_demo_lgpio", lgpio, {},
                  {"EPD_VIRTUAL_FAULTS=chip-open", "EPD_VIRTUAL_INTERRUPT=100:HUP"}, SIGHUP),
            fresh("lgpio_no_shell", "epaper_demo_lgpio", lgpio, {}, {"EPD_VIRTUAL_INTERRUPT=30:HUP"}, SIGHUP),
            fresh("wiringpi_stopped_in_refresh", "epaper_demo_wiringpi", wiringpi, {},
                  {"EPD_VIRTUAL_INTERRUPT=" + wiringpi_refresh + ":HUP"}, SIGHUP),
            fresh("wiringpi_stopped_without_setup", "epaper_demo_wiringpi", wiringpi, {},
                  {"EPD_VIRTUAL_FAULTS=setup", "EPD_VIRTUAL_INTERRUPT=100"}, SIGINT),
            fresh("show_pi5_chip_open", "epaper_show", show, {"--clear"}, {"EPD_VIRTUAL_FAULTS=chip-open"}),
        };
        fresh_runs[6].start.fake_bin = EPD_FAKE_BIN_PI5;
        // The Pi 5 test's shell cannot start with no descriptor left for its pipe.
        fresh_runs[3].start.open_files_limit = 4;
#ifdef EPD_SANITIZED
        fresh_runs.erase(fresh_runs.begin() + 3);
#endif
#ifdef EPD_KERNEL_PRELOAD
        const std::string preload = std::string("LD_PRELOAD=") + EPD_KERNEL_PRELOAD;
#ifdef EPD_REAL_LGPIO_PROGRAM
        fresh_runs.push_back(fresh("real_lgpio_chip_open", "epaper_demo_lgpio", EPD_REAL_LGPIO_PROGRAM, {},
                                   {preload, "EPD_VIRTUAL_FAULTS=chip-open"}));
        fresh_runs.push_back(fresh("real_lgpio_stopped", "epaper_demo_lgpio", EPD_REAL_LGPIO_PROGRAM, {},
                                   {preload, "EPD_VIRTUAL_INTERRUPT=" + lgpio_refresh + ":TERM"}, SIGTERM));
        fresh_runs.push_back(fresh("real_show_chip_open", "epaper_show", EPD_REAL_SHOW_PROGRAM, {"--clear"},
                                   {preload, "EPD_VIRTUAL_FAULTS=chip-open"}));
#endif
#ifdef EPD_REAL_WIRINGPI_PROGRAM
        if (register_devices_closed()) {
            for (const char* board : {"pi4", "pi5"}) {
                fresh_runs.push_back(fresh(std::string("real_wiringpi_registers_") + board, "epaper_demo_wiringpi",
                                           EPD_REAL_WIRINGPI_PROGRAM, {},
                                           {preload, std::string("EPD_VIRTUAL_BOARD=") + board}));
                fresh_runs.back().start.unprivileged = true;
            }
        }
#endif
#endif
#ifdef EPD_REAL_WIRINGPI_PROGRAM
        if (!this_machine_is_a_pi())
            fresh_runs.push_back(
                fresh("real_wiringpi_not_a_pi", "epaper_demo_wiringpi", EPD_REAL_WIRINGPI_PROGRAM, {}, {}));
#endif
        for (ProgramRun& run : run_all(fresh_runs)) out.push_back(std::move(run));
        out.push_back(twice_signalled("lgpio_second_signal", "epaper_demo_lgpio", lgpio, {}));
        out.push_back(twice_signalled("show_second_signal", "epaper_show", show, {"--clear"}));
        return out;
    }();
    return all;
}

const ProgramRun* find_run(const std::string& label) {
    for (const ProgramRun& run : runs())
        if (run.label == label) return &run;
    return nullptr;
}

// --- Exit status -------------------------------------------------------------

// Each row of the exit-status tables, found by its program and a phrase of
// its "how the run ends" cell, and the runs that show it.
struct ExitRow {
    const char* program;
    const char* phrase;
    std::vector<std::string> runs;
};

const std::vector<ExitRow>& exit_rows() {
    static const std::vector<ExitRow> rows = {
        {"`epaper_demo_lgpio`",
         "reaches its end",
         {"lgpio", "lgpio_pi5", "lgpio_no_panel", "lgpio_stuck_busy", "lgpio_chip_open", "lgpio_pi5_chip_open",
          "lgpio_spi_open", "real_lgpio_chip_open"}},
        {"`epaper_demo_wiringpi`",
         "reaches its end",
         {"wiringpi", "wiringpi_no_panel", "wiringpi_stuck_busy", "wiringpi_setup"}},
        {"`epaper_demo_wiringpi`", "does not recognise the board", {"real_wiringpi_not_a_pi"}},
        {"`epaper_demo_wiringpi`",
         "cannot open its register device",
         {"real_wiringpi_registers_pi4", "real_wiringpi_registers_pi5"}},
        {"`epaper_show`", "shown or previewed", {"defaults", "defaults_preview", "fast", "clear", "version", "help"}},
        {"`epaper_show`",
         "could not be set up",
         {"fault_setup_chip", "fault_setup_spi", "fault_stuck_busy", "fault_no_panel", "show_pi5_chip_open",
          "real_show_chip_open"}},
        {"`epaper_show`",
         "a bad option",
         {"bad_missing", "bad_text", "bad_truncated_3", "bad_corrupt", "bad_too_wide", "bad_preview",
          "option_unknown", "option_no_picture"}},
        {"`epaper_show`",
         "stopped in order",
         {"stopped_before_init", "stopped_refresh", "stopped_ram", "stopped_fixed_command"}},
        {"`epaper_show`", "a second signal", {"show_second_signal"}},
        {"either demo",
         "stopped in order",
         {"lgpio_stopped_in_refresh", "lgpio_stopped_before_init", "lgpio_stopped_without_chip", "lgpio_no_shell",
          "wiringpi_stopped_in_refresh", "wiringpi_stopped_without_setup", "real_lgpio_stopped"}},
        {"either demo", "a second signal", {"lgpio_second_signal"}},
    };
    return rows;
}

// Whether `run` ended as the status cell says.
bool ends_as(const std::string& status, const ProgramRun& run, std::string& why) {
    why = run.label + ": exit " + std::to_string(run.end.code) + ", signal " + std::to_string(run.end.signal) +
          " against \"" + status + "\"";
    if (status.starts_with("128 + the signal number")) return run.end.exited && run.end.code == 128 + run.signal;
    if (status.starts_with("none: the second signal ends the process")) return !run.end.exited && run.end.signal == run.signal;
    return run.end.exited && std::to_string(run.end.code) == status;
}

// The rows of both pages' tables as program, how the run ends, exit status:
// the demos' page names the program in each row, epaper_show's page is its own.
std::vector<std::vector<std::string>> exit_status_rows() {
    std::vector<std::vector<std::string>> rows;
    for (const auto& row : table_rows(section(page("demos.md"), "## Exit status"))) {
        EXPECT_EQ(row.size(), 3u) << row.front();
        if (row.size() == 3) rows.push_back(row);
    }
    for (const auto& row : table_rows(section(page("epaper_show.md"), "## Exit status"))) {
        EXPECT_EQ(row.size(), 2u) << row.front();
        if (row.size() == 2) rows.push_back({"`epaper_show`", row[1], row[0]});
    }
    return rows;
}

TEST(ManualTables, EveryExitStatusRowIsHowItsRunsEnd) {
    const auto rows = exit_status_rows();
    ASSERT_EQ(rows.size(), exit_rows().size()) << "rows of the manual's tables and of this test";
    for (const auto& row : rows) {
        const auto known = std::find_if(exit_rows().begin(), exit_rows().end(), [&](const ExitRow& r) {
            return row[0] == r.program && row[1].find(r.phrase) != std::string::npos;
        });
        ASSERT_NE(known, exit_rows().end())
            << "a row of the manual this test does not run: " << row[0] << " | " << row[1];
        int checked = 0;
        bool real_only = true;
        for (const std::string& label : known->runs) {
            real_only = real_only && label.starts_with("real_");
            const ProgramRun* run = find_run(label);
            if (run == nullptr) continue;  // a real library that was not found, or a machine it may not run on
            ++checked;
            EXPECT_TRUE(run->program == unquoted(row[0]) ||
                        (row[0] == "either demo" && run->program.starts_with("epaper_demo_")))
                << label;
            std::string why;
            EXPECT_TRUE(ends_as(row[2], *run, why)) << why;
        }
        // The rows of the real libraries alone are run where those were found.
        if (!real_only) {
            EXPECT_GT(checked, 0) << row[1];
        }
    }
}

// The real wiringPi's diagnosis when it recognises the board and no register
// device opens, in the two forms the troubleshooting table (docs/pi.md) gives.
TEST(ManualTables, RealWiringPiSaysWhichRegisterDevicesItTried) {
    const ProgramRun* pi4 = find_run("real_wiringpi_registers_pi4");
    const ProgramRun* pi5 = find_run("real_wiringpi_registers_pi5");
    if (pi4 == nullptr || pi5 == nullptr) GTEST_SKIP() << "no real wiringPi, preload or closed register devices here";
    EXPECT_NE(pi4->stderr_text.find("wiringPiSetup: Unable to open /dev/mem or /dev/gpiomem: "), std::string::npos)
        << pi4->stderr_text;
    EXPECT_NE(pi5->stderr_text.find("wiringPiSetup: Unable to open  or /dev/gpiomem0: "), std::string::npos)
        << pi5->stderr_text;
    const std::string pi_page = read_file(std::string(EPD_DOCS_DIR) + "/pi.md");
    EXPECT_NE(pi_page.find("`wiringPiSetup: Unable to open /dev/mem or /dev/gpiomem: ...`"), std::string::npos);
    EXPECT_NE(pi_page.find("`Unable to open  or /dev/gpiomem0`"), std::string::npos);
}

// --- The lines printed -----------------------------------------------------

struct LineRow {
    std::regex pattern;
    std::string text;
    bool crlf;
};

// A row's line as a pattern: N stands for a number, VERSION for a version,
// and a trailing " ..." for the rest of the line.
std::regex line_pattern(std::string text) {
    bool prefix = false;
    if (text.ends_with(" ...")) {
        text.resize(text.size() - 4);
        prefix = true;
    }
    std::string pattern;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool word_start = i == 0 || text[i - 1] == ' ';
        if (word_start && text.compare(i, 7, "VERSION") == 0) {
            pattern += "[0-9.]+";
            i += 6;
        } else if (word_start && text[i] == 'N' && (i + 1 == text.size() || text[i + 1] == ' ')) {
            pattern += "[0-9]+";
        } else {
            if (std::string("\\^$.|?*+()[]{}").find(text[i]) != std::string::npos) pattern += '\\';
            pattern += text[i];
        }
    }
    return std::regex(prefix ? pattern + ".*" : pattern);
}

std::map<std::string, std::vector<LineRow>> line_tables() {
    std::map<std::string, std::vector<LineRow>> tables;
    const std::vector<std::string> demos = section(page("demos.md"), "## What they print");
    const std::pair<std::string, std::vector<std::string>> sections[] = {
        {"epaper_demo_lgpio", section(demos, "### `epaper_demo_lgpio`")},
        {"epaper_demo_wiringpi", section(demos, "### `epaper_demo_wiringpi`")},
        {"epaper_show", section(page("epaper_show.md"), "## What it prints")},
    };
    for (const auto& [program, lines] : sections) {
        for (const auto& row : table_rows(lines)) {
            if (row.size() != 3) continue;
            const std::string text = unquoted(row[0]);
            tables[program].push_back({line_pattern(text), text, row[1] == "`\\r\\n`"});
        }
    }
    return tables;
}

TEST(ManualTables, EveryLinePrintedIsARowOfItsProgramAndEveryRowIsPrinted) {
    const auto tables = line_tables();
    ASSERT_EQ(tables.size(), 3u);
    std::map<std::string, std::vector<bool>> printed;
    for (const auto& [program, rows] : tables) printed[program].assign(rows.size(), false);
    for (const ProgramRun& run : runs()) {
        const auto& rows = tables.at(run.program);
        std::vector<std::string> lines = split_lines(run.stdout_text);
        if (run.label == "help") lines.resize(1);  // the usage: its first line stands for it
        for (std::string line : lines) {
            const bool crlf = line.ends_with('\r');
            if (crlf) line.pop_back();
            bool found = false;
            for (std::size_t i = 0; i < rows.size(); ++i) {
                if (std::regex_match(line, rows[i].pattern)) {
                    found = true;
                    printed[run.program][i] = true;
                    EXPECT_EQ(crlf, rows[i].crlf) << run.label << ": \"" << line << "\" ends otherwise than its row";
                    break;
                }
            }
            EXPECT_TRUE(found) << run.label << " printed \"" << line << "\", which its table in the manual lacks";
        }
    }
    for (const auto& [program, rows] : tables) {
        for (std::size_t i = 0; i < rows.size(); ++i) {
#ifdef EPD_SANITIZED
            if (rows[i].text == "The Raspberry PI model is not determine!") continue;  // its runs are left out
#endif
            EXPECT_TRUE(printed[program][i]) << program << ": no run printed the manual's \"" << rows[i].text << "\"";
        }
    }
}

}  // namespace
