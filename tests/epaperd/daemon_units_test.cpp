// epaperd's own parsing (query, epaperd.conf, quiet hours, command line),
// its token rules and its state directory.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "access_token.h"
#include "command_line.h"
#include "conf_file.h"
#include "folder_watch.h"
#include "job_options.h"
#include "quiet_hours.h"
#include "state_store.h"
#include "test_files.h"

namespace epaperd {
namespace {

namespace fs = std::filesystem;

// Runs a table of queries through the parser, then checks the values one long query sets, then the
// overlap of fast and refresh.
TEST(DaemonQuery, TakesEpaperShowsOptionsAndTheRefresh) {
    struct Case {
        const char* query;
        bool refresh_only;
        const char* error;  // nullptr: taken
    };
    // In a query %2D stands for '-', so contrast=%2D20 reads as -20. %zz has no hex digits and %2
    // ends one digit short, so both are refused. With refresh_only set, even a valid fit is an
    // unknown option.
    const Case cases[] = {
        {"", false, nullptr},
        {"rotate=90&fit=cover&dither=none&levels=auto&contrast=-20&inks=bw&fast", false, nullptr},
        {"fit=cover&&fit=stretch&", false, nullptr},  // empty pairs skipped, the last one taken
        {"contrast=%2D20", false, nullptr},
        {"refresh=partial", false, nullptr},
        {"fit=sideways", false, "--fit takes contain, cover or stretch, not 'sideways'"},
        {"rotate=45", false, "--rotate takes 0, 90, 180 or 270, not '45'"},
        {"contrast=101", false, "--contrast"},
        {"refresh=slow", false, "refresh takes full, fast or partial, not 'slow'"},
        {"fast=2", false, "fast takes 1 or 0 (true or false), not '2'"},
        {"bogus=1", false, "unknown option '--bogus'"},
        {"fit=%zzcover", false, "the query has a bad %-escape: 'fit=%zzcover'"},
        {"fit=cover%2", false, "bad %-escape"},
        {"fast=1&refresh=fast", true, nullptr},
        {"fit=cover", true, "unknown option 'fit' (this takes fast and refresh only)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        JobOptions options;
        // A marker that no query in the table sets, so finding 7 after a refusal shows that the
        // options were not touched.
        options.load.contrast = 7;
        std::string error;
        const bool taken = set_query_options(options, c.query, c.refresh_only, error);
        ASSERT_EQ(taken, c.error == nullptr) << error;
        if (c.error) {
            // Matched as a part of the message, so a case can name just the words that matter.
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
            EXPECT_EQ(options.load.contrast, 7);  // left as they were
            EXPECT_TRUE(options.given.empty());
        }
    }
    JobOptions options;
    std::string error;
    // fit appears twice and the later stretch must win; the bare fast at the end must count as a
    // fast refresh.
    ASSERT_TRUE(set_query_options(options, "rotate=90&fit=cover&dither=none&contrast=%2D20&inks=bw&fit=stretch&fast", false, error));
    EXPECT_EQ(options.load.rotate, 90);
    EXPECT_EQ(options.load.fit, epaper::Fit::Stretch);
    EXPECT_EQ(options.load.dither, epaper::Dither::None);
    EXPECT_EQ(options.load.contrast, -20);
    EXPECT_EQ(options.load.inks, epaper::Inks::BlackWhite);
    EXPECT_EQ(options.refresh, RefreshKind::Fast);
    // The given options hold the decoded text, not the %2D20 that was sent.
    EXPECT_EQ(options.given.at("contrast"), "-20");
    // fast and refresh are one setting: the last wins, and the options as
    // given say so, whichever order they came in.
    for (const char* query : {"refresh=partial&fast", "fast&refresh=partial"}) {
        SCOPED_TRACE(query);
        JobOptions mixed;
        ASSERT_TRUE(set_query_options(mixed, query, false, error));
        // If both names were kept, the outcome of the replay below would hang on the order in
        // which the entries are walked, so the later one has to replace the earlier.
        EXPECT_EQ(mixed.given.size(), 1u);
        std::string again;
        // Leaves a trailing '&', which the parser skips as an empty pair. Values go in without
        // escaping, which is enough for the plain words used here.
        for (const auto& [name, value] : mixed.given) again += name + "=" + value + "&";
        JobOptions replayed;
        ASSERT_TRUE(set_query_options(replayed, again, false, error));
        EXPECT_EQ(replayed.refresh, mixed.refresh);
    }
}

TEST(DaemonConf, ReadsNameValueLinesAndNamesTheBadOne) {
    JobOptions options;
    std::string error;
    // One text covers a comment line, spaces around name and value, a carriage return before the
    // newline, an empty line and a comment after a value.
    ASSERT_TRUE(parse_conf("# the folder's options\n fit = cover \r\n\ndither=none # graphics\nrefresh = partial\n",
                           options, error)) << error;
    EXPECT_EQ(options.load.fit, epaper::Fit::Cover);
    EXPECT_EQ(options.load.dither, epaper::Dither::None);
    EXPECT_EQ(options.refresh, RefreshKind::Partial);
    const std::pair<const char*, const char*> bad[] = {
        {"fit = cover\nrotate = 7\n", "line 2: --rotate takes"},
        {"\n\ncover\n", "line 3: 'cover' is not name = value"},
        {"colour = red", "line 1: unknown option '--colour'"},
    };
    for (const auto& [text, says] : bad) {
        JobOptions kept;
        EXPECT_FALSE(parse_conf(text, kept, error));
        EXPECT_NE(error.find(says), std::string::npos) << error;
        EXPECT_EQ(kept.load.fit, epaper::Fit::Contain);
    }
}

// Times are minutes since midnight. The start belongs to the quiet hours and the end does not.
TEST(DaemonQuietHours, ParseAndHoldAcrossMidnight) {
    std::string error;
    const auto night = parse_quiet_hours("22:30-07:00", error);
    ASSERT_TRUE(night) << error;
    EXPECT_EQ(night->text(), "22:30-07:00");
    struct At {
        int minute;
        bool quiet;
        int left;
    };
    // 22:30 is minute 1350, so 90 minutes remain to midnight and 420 more to 07:00, which makes
    // 510. At minute 0 only the 420 are left, and at 06:59 one.
    for (const At& at : {At{22 * 60 + 29, false, 0}, At{22 * 60 + 30, true, 510}, At{0, true, 420},
                         At{6 * 60 + 59, true, 1}, At{7 * 60, false, 0}, At{12 * 60, false, 0}}) {
        EXPECT_EQ(night->contains(at.minute), at.quiet) << at.minute;
        EXPECT_EQ(night->minutes_left(at.minute), at.left) << at.minute;
    }
    // A range whose start comes before its end does not wrap, so 23:00 lies outside it.
    const auto day = parse_quiet_hours("09:00-17:00", error);
    ASSERT_TRUE(day);
    EXPECT_TRUE(day->contains(9 * 60));
    EXPECT_FALSE(day->contains(17 * 60));
    EXPECT_FALSE(day->contains(23 * 60));
    // Hours need two digits, 24:00 and minute 60 are not times, the separator must be a dash,
    // start and end must differ, and nothing may follow the end.
    for (const char* bad : {"", "9:00-17:00", "09:00-24:00", "09:60-10:00", "09:00_10:00", "09:00-09:00", "09:00-10:000"}) {
        EXPECT_FALSE(parse_quiet_hours(bad, error)) << bad;
        EXPECT_NE(error.find("--quiet"), std::string::npos);
    }
}

TEST(DaemonCommandLine, TakesItsOptionsAndRefusesMistakes) {
    DaemonOptions options;
    std::string error;
    // The arguments come without the program name. Brackets set the IPv6 address apart from the
    // port and are not part of the host that is stored.
    const char* good[] = {"--listen", "[::1]:0", "--max-body", "5M", "--quiet", "23:00-06:30",
                          "--read-timeout", "3", "--watch", "/srv/in", "--verbose"};
    ASSERT_TRUE(parse_command_line(good, options, error)) << error;
    EXPECT_EQ(options.host, "::1");
    EXPECT_EQ(options.port, 0);
    // The M suffix counts in units of 1024 * 1024, so 5M is 5242880 bytes.
    EXPECT_EQ(options.max_body, 5U * 1024 * 1024);
    EXPECT_EQ(options.quiet->start, 23 * 60);
    EXPECT_EQ(options.read_timeout_s, 3);
    EXPECT_EQ(options.watch_dir, "/srv/in");
    EXPECT_TRUE(options.verbose);
    // localhost lacks a port, 65536 is one past the highest port, and --quiet stands without its
    // value. Zero is refused for the body size, the read timeout and --full-every, although it is
    // a valid port above.
    const std::vector<std::vector<const char*>> bad = {
        {"--listen", "localhost"}, {"--listen", "0.0.0.0:65536"}, {"--max-body", "0"}, {"--max-body", "12X"},
        {"--read-timeout", "0"}, {"--state", ""}, {"--quiet"}, {"--frobnicate"}, {"--full-every", "0"}};
    for (const auto& args : bad) {
        DaemonOptions o;
        EXPECT_FALSE(parse_command_line(args, o, error)) << args[0];
        EXPECT_FALSE(error.empty());
        // The message must fit on one line.
        EXPECT_EQ(error.find('\n'), std::string::npos);
    }
}

TEST(DaemonCommandLine, TheStateDirectoryComesFromSystemdOrXdgOrHome) {
    struct Case {
        const char *state_directory, *xdg, *home, *expected;
    };
    // systemd may pass several directories separated by colons; the first is used as it stands,
    // while the XDG and home paths get epaperd appended. With nothing set the result is empty.
    const Case cases[] = {
        {"/var/lib/epaperd:/var/lib/other", "/x", "/home/u", "/var/lib/epaperd"},
        {nullptr, "/home/u/.state", "/home/u", "/home/u/.state/epaperd"},
        {nullptr, "relative", "/home/u", "/home/u/.local/state/epaperd"},  // XDG's must be absolute
        {nullptr, nullptr, nullptr, ""},
    };
    // A null value removes the variable, so no case sees what the one before it or the caller's
    // environment had set. The changes outlast the test: after the last case all three are unset
    // for the rest of the process.
    const auto set = [](const char* name, const char* value) { value ? ::setenv(name, value, 1) : ::unsetenv(name); };
    for (const Case& c : cases) {
        set("STATE_DIRECTORY", c.state_directory);
        set("XDG_STATE_HOME", c.xdg);
        set("HOME", c.home);
        EXPECT_EQ(default_state_dir(), c.expected);
    }
}

TEST(DaemonToken, RulesOfTheTokenAndTheListenAddress) {
    EXPECT_TRUE(bearer_matches("Bearer 0123456789abcdef", "0123456789abcdef"));
    // The whole header must match exactly: another scheme, a lower-case b, one letter in the wrong
    // case or a space at the end is enough to refuse it.
    for (const char* wrong : {"", "Bearer", "Bearer 0123456789abcdeF", "bearer 0123456789abcdef",
                              "Bearer 0123456789abcdef ", "Basic 0123456789abcdef"})
        EXPECT_FALSE(bearer_matches(wrong, "0123456789abcdef")) << wrong;
    for (const char* host : {"127.0.0.1", "127.1.2.3", "::1", "localhost"}) EXPECT_TRUE(is_loopback(host)) << host;
    for (const char* host : {"0.0.0.0", "192.168.1.10", "::", "128.0.0.1", "example"}) EXPECT_FALSE(is_loopback(host)) << host;

    const std::string dir = epd_test::fresh_dir("token");
    fs::create_directories(dir);
    std::string error;
    // Made once with mode 0600, then read back the same.
    const auto made = state_token(dir, error);
    ASSERT_TRUE(made) << error;
    EXPECT_TRUE(made->made);
    EXPECT_EQ(made->token.size(), 64U);
    struct stat info {};
    ASSERT_EQ(::stat((dir + "/token").c_str(), &info), 0);
    // The mask drops the file type bits that st_mode also carries.
    EXPECT_EQ(info.st_mode & 0777, 0600U);
    const auto again = state_token(dir, error);
    ASSERT_TRUE(again);
    EXPECT_FALSE(again->made);
    EXPECT_EQ(again->token, made->token);
    // A token file open to others, too short, or missing is refused.
    const std::string file = dir + "/given";
    // The mode is set to 0600 before reading, so the refusal can only come from the five-character
    // token.
    std::ofstream(file) << "short\n";
    ::chmod(file.c_str(), 0600);
    EXPECT_FALSE(read_token_file(file, error));
    EXPECT_NE(error.find("at least 16"), std::string::npos);
    // Now the token is long enough, at 19 characters, and the mode 0644 is what has to be refused.
    std::ofstream(file) << "a-long-enough-token\n";
    ::chmod(file.c_str(), 0644);
    EXPECT_FALSE(read_token_file(file, error));
    EXPECT_NE(error.find("chmod 600"), std::string::npos);
    ::chmod(file.c_str(), 0400);
    // Read-only for the owner is accepted, and the newline at the end of the file is not part of
    // the token.
    ASSERT_TRUE(read_token_file(file, error)) << error;
    EXPECT_EQ(read_token_file(file, error)->token, "a-long-enough-token");
    EXPECT_FALSE(read_token_file(dir + "/none", error));
}

TEST(DaemonWatch, IgnoresTemporaryNames) {
    // Covers a leading dot, a trailing tilde, the suffixes of unfinished files and the empty name.
    // A missing extension alone is no reason to ignore a file.
    for (const char* name : {".photo.png.swp", ".~lock", "photo.png~", "photo.png.part", "x.tmp", "a.crdownload", ""})
        EXPECT_TRUE(ignored_name(name)) << name;
    for (const char* name : {"photo.png", "dash.jpg", "no-extension"}) EXPECT_FALSE(ignored_name(name)) << name;
}

// Opens three stores in turn on one directory, each standing for a daemon run; the inner scopes
// end one before the next begins.
TEST(DaemonState, KeepsTheLastTwelveAcrossARestartAndSetsABrokenFileAside) {
    const std::string dir = epd_test::fresh_dir("state");
    fs::create_directories(dir);
    // Only the last picture recorded is black, so the glass read back after the restart can be
    // told from the thirteen before it.
    epaper::Picture black(epaper::Orientation::Landscape, epaper::Ink::Black);
    {
        StateStore state(dir);
        EXPECT_EQ(state.first_free_id(), 1U);
        EXPECT_EQ(state.glass_png(), epaper::Picture().png());
        // Fourteen entries are two more than the history holds, so 1 and 2 drop out and 3 to 14
        // remain.
        for (std::uint64_t id = 1; id <= 14; ++id)
            state.record_shown(id, id == 14 ? black : epaper::Picture(), "full", {{"fit", "cover"}}, "t");
    }
    // A stray PNG as a kill between a history PNG and the JSON leaves one.
    std::ofstream(dir + "/history/99.png") << "x";
    {
        StateStore state(dir);
        // Ids go on after the last one recorded, and the stray 99.png does not push them up.
        EXPECT_EQ(state.first_free_id(), 15U);
        EXPECT_EQ(state.glass_png(), black.png());
        EXPECT_EQ(state.glass_version(), 14U);
        const auto history = state.history();
        ASSERT_EQ(history.size(), kHistoryLength);
        EXPECT_EQ(history.front().id, 3U);
        EXPECT_EQ(history.back().options, nlohmann::json({{"fit", "cover"}}));
        EXPECT_FALSE(state.history_png(2));
        EXPECT_EQ(state.history_png(14), black.png());
        // Opening the store removes PNGs that the history does not list.
        EXPECT_FALSE(fs::exists(dir + "/history/99.png"));
        EXPECT_FALSE(fs::exists(dir + "/history/1.png"));
        state.record_cleared(15, "fast", "t");
        // Clearing puts the blank picture back on the glass in place of the black one.
        EXPECT_EQ(state.glass_png(), epaper::Picture().png());
    }
    // Replaces the state with JSON cut off in the middle. Nothing in it may be used, not even the
    // readable last_id of 3, so ids start again at 1.
    std::ofstream(dir + "/state.json") << "{\"last_id\": 3, \"history\": [";
    StateStore state(dir);
    EXPECT_TRUE(state.history().empty());
    EXPECT_EQ(state.first_free_id(), 1U);
    // The unreadable file is kept under another name instead of being lost.
    EXPECT_TRUE(fs::exists(dir + "/state.json.bad"));
    // No temporary file is left behind.
    for (const auto& file : fs::directory_iterator(dir)) EXPECT_EQ(file.path().filename().string().find(".tmp"), std::string::npos);
}

}  // namespace
}  // namespace epaperd
