// epaper_replay on small captures made by the tests' writer: the dialects of
// several writers read alike, each fault put into a capture named once with
// its time, and bad input refused with its line number and nothing written.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <regex>

#include "capture_writer.h"
#include "replay.h"
#include "replay_run.h"
#include "test_files.h"
#include "vcd_reader.h"

namespace {

using replay_test::CaptureWriter;
using replay_test::Dialect;
using replay_test::lines_starting;
using replay_test::run_replay;
using replay_test::Spi;
namespace fs = std::filesystem;

// The capture in a file of its own, replayed into an out directory beside it.
struct Replayed {
    // A directory for this capture alone. It holds capture.vcd and, once a run has written its
    // files, out/.
    std::string dir;
    replay_test::ReplayRun run;
    std::string wire_log() const { return dir + "/out/wire.log"; }
};

// The out directory is not made here, so a test can tell from its absence that a refused run wrote
// nothing. The name becomes part of the directory's name, so captures that are compared within one
// test need different names.
Replayed replay_text(const std::string& name, const std::string& text, std::vector<std::string> extra = {}) {
    Replayed r{epd_test::fresh_dir("replay-" + name), {}};
    fs::create_directories(r.dir);
    const std::string capture = r.dir + "/capture.vcd";
    EXPECT_TRUE(replay_test::write_file(capture, text));
    std::vector<std::string> args = {"--out", r.dir + "/out"};
    // The extra options go in before the capture's path, which stays the last argument.
    args.insert(args.end(), extra.begin(), extra.end());
    args.push_back(capture);
    r.run = run_replay(args);
    return r;
}

// An empty map means that the dialect's own names will do. The --map option is then left out
// altogether rather than passed with an empty value.
std::vector<std::string> with_map(Dialect dialect) {
    const std::string map = replay_test::map_for(dialect);
    return map.empty() ? std::vector<std::string>{} : std::vector<std::string>{"--map", map};
}

// The stream of CaptureWriter::refresh_stream as wire.log's lines.
std::vector<std::string> refresh_stream_bytes() {
    // One line for each byte sent: 7 here, 16 data bytes from the loop and 3 at the end make 26.
    // TimingViolationsAreCountedOncePerRefreshCycle counts the same 26 transfers in its first
    // cycle, so a change to the stream changes both.
    std::vector<std::string> lines = {"cmd 12", "cmd 4E", "data 00", "cmd 4F", "data 00", "data 00", "cmd 24"};
    for (int i = 0; i < 16; ++i) lines.push_back("data 00");
    lines.insert(lines.end(), {"cmd 22", "data F7", "cmd 20"});
    return lines;
}

// The lines of standard output that contain `key`.
std::vector<std::string> lines_with(const replay_test::ReplayRun& run, const std::string& key) {
    std::vector<std::string> out;
    for (const std::string& line : run.out_lines())
        if (line.find(key) != std::string::npos) out.push_back(line);
    return out;
}

// --- Dialects --------------------------------------------------------------

struct DialectCase {
    const char* name;
    Dialect dialect;
    // The time between samples in picoseconds: 1000 is 1 GHz, and 41667 is 24 MHz rounded to a
    // whole picosecond.
    std::int64_t sample_ps;
    friend void PrintTo(const DialectCase& c, std::ostream* os) { *os << c.name; }
};

class ReplayDialect : public testing::TestWithParam<DialectCase> {};

// Replays the same stream twice, once in the board's dialect and once in the case's, and compares
// the two runs' logs and pictures. The literal byte list and busy line keep the test from passing
// when both runs are wrong in the same way.
TEST_P(ReplayDialect, ReadsTheStreamAndPaintsTheGlassAsTheBoardsOwnDialect) {
    CaptureWriter reference(Dialect::Board);
    reference.refresh_stream();
    const Replayed expected = replay_text(std::string(GetParam().name) + "-reference", reference.text());
    // An ASSERT, because the comparisons below mean nothing if the reference itself was not
    // replayed.
    ASSERT_EQ(expected.run.code, 0) << expected.run.err;

    CaptureWriter writer(GetParam().dialect, GetParam().sample_ps);
    writer.refresh_stream();
    const Replayed r = replay_text(GetParam().name, writer.text(), with_map(GetParam().dialect));
    ASSERT_EQ(r.run.code, 0) << r.run.err << r.run.out;
    EXPECT_EQ(lines_starting(r.wire_log(), {"cmd ", "data "}), refresh_stream_bytes());
    // These lines have to agree to the letter, so nothing that depends on the dialect or the
    // sampling rate may get into them.
    EXPECT_EQ(lines_starting(r.wire_log(), {"refresh ", "note ", "violation ", "end "}),
              lines_starting(expected.wire_log(), {"refresh ", "note ", "violation ", "end "}));
    EXPECT_EQ(epd_test::read_file(r.dir + "/out/refresh-001.png"),
              epd_test::read_file(expected.dir + "/out/refresh-001.png"));
    EXPECT_EQ(lines_with(r.run, "refresh 1 (F7, full): busy"),
              std::vector<std::string>{"refresh 1 (F7, full): busy 2 s on the capture, 15 s modelled"});
    EXPECT_TRUE(lines_with(r.run, "violation").empty()) << r.run.out;
}

// The lambda gives each case its name in the test's full name, where gtest takes letters, digits
// and underscores and wants no duplicates. Sigrok stands here twice because its sampling period
// differs.
INSTANTIATE_TEST_SUITE_P(Writers, ReplayDialect,
                         testing::Values(DialectCase{"board", Dialect::Board, 1000},
                                         DialectCase{"gtkwave_10ps_map", Dialect::GtkWave, 1000},
                                         DialectCase{"sigrok_1ghz", Dialect::Sigrok, 1000},
                                         DialectCase{"sigrok_24mhz", Dialect::Sigrok, 41667}),
                         [](const testing::TestParamInfo<DialectCase>& info) { return std::string(info.param.name); });

TEST(ReplayDialect, SaysWhichTimingRulesASampledCaptureCannotJudge) {
    // Two samples at this rate span 83.3 ns. The limits of 60, 65 and 25 ns and the 50 ns period
    // of 20 MHz are shorter, so they go unjudged. The 100 ns of tCSHIGH is longer, so it is
    // missing from the expected line. At 1 GHz two samples span 2 ns, well within each limit.
    CaptureWriter writer(Dialect::Sigrok, 41667);
    writer.refresh_stream();
    const Replayed r = replay_text("sampled-24mhz", writer.text());
    EXPECT_EQ(lines_with(r.run, "not judged"),
              std::vector<std::string>{"sampled every 41.7 ns: fSCL 20 MHz, tCSSU 60 ns, tCSHLD 65 ns, tSCLHIGH 25 ns "
                                       "and tSCLLOW 25 ns not judged (a rule needs two samples within its limit)"});
    // At 1 GHz every rule is judged.
    CaptureWriter fine(Dialect::Sigrok, 1000);
    fine.refresh_stream();
    EXPECT_TRUE(lines_with(replay_text("sampled-1ghz", fine.text()).run, "not judged").empty());
}

// --- Faults ----------------------------------------------------------------

struct FaultCase {
    // Serves both as the test's name and as the name of the capture's directory, so it has to be
    // unique among the cases.
    const char* name;
    // Writes the capture; returns the line expected once on standard output.
    std::function<std::string(CaptureWriter&)> write;
    // 1 when the replay reports a violation, 0 when the line is a mere remark, such as a short
    // reset pulse or an unknown level.
    int code;                // the exit status
    // Counts the violations of other rules that the same fault breaks too, so it can be more than
    // the one line that write returns.
    std::size_t violations;  // violation lines in all
    friend void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }
};

// Formats with the replay's own function, so the cases check which moment is reported and not how
// a time is spelled.
std::string at(std::int64_t ps) { return epd_replay::capture_time(ps); }

const FaultCase kFaults[] = {
    {"sclk_25_mhz",
     [](CaptureWriter& w) {
         // A period of 40,000 ps is 25 MHz. The high and low halves of 20 ns each also fall below
         // their 25 ns limits, which makes the three violations.
         const auto t = w.byte(0x7F, false, Spi{.period = 40'000, .high = 20'000});
         // Eight rising edges have seven periods between them, hence 7 times. The periods are
         // equally short, and the first of them is the one named as the worst; it ends at the
         // second rise.
         return "violation fSCL: SCLK at 25 MHz, over 20 MHz (7 times in the refresh cycle, worst at " +
                at(t.second_rise) + ")";
     },
     1, 3},  // and tSCLHIGH, tSCLLOW
    {"cs_hold_40_ns",
     [](CaptureWriter& w) {
         // The other timings keep their defaults, so this is the one rule broken. A count of one
         // is worded as once, not as 1 times.
         const auto t = w.byte(0x7F, false, Spi{.cs_hold = 40'000});
         return "violation tCSHLD: CS low 40 ns after the last SCLK fall, under 65 ns (once in the refresh cycle, "
                "worst at " +
                at(t.cs_rose) + ")";
     },
     1, 1},
    {"cs_high_50_ns",
     [](CaptureWriter& w) {
         // The short gap follows this byte and can be measured when CS falls again. That is why a
         // second byte is sent, and why the expected time is that byte's cs_fell.
         w.byte(0x7F, false, Spi{.cs_high = 50'000});
         const auto t = w.byte(0x7F, false);
         return "violation tCSHIGH: CS high 50 ns between transfers, under 100 ns (once in the refresh cycle, worst "
                "at " +
                at(t.cs_fell) + ")";
     },
     1, 1},
    {"byte_cut_by_cs",
     [](CaptureWriter& w) {
         // A whole command goes first, so the cut byte is not the first transfer of the capture.
         // CS then rises after 5 of the 8 bits, and cut_byte returns the time the report has to
         // carry.
         w.command(0x7F);
         return "violation byte cut short by CS after 5 bits at " + at(w.cut_byte(0xA5, 5));
     },
     1, 1},
    {"command_while_busy",
     [](CaptureWriter& w) {
         // The busy period lasts 10 ms and the next command is sent 1 ms into it. The violation
         // bears the time of the command's eighth rising edge, when the byte is complete.
         w.command(0x12);
         w.busy(10'000'000'000, false);
         w.wait(1'000'000'000);
         return "violation cmd 7F while busy at " + at(w.byte(0x7F, false).eighth_rise);
     },
     1, 1},
    {"reset_pulse_1_us", [](CaptureWriter& w) { return "reset pulse 1 us long at " + at(w.reset_pulse(1'000'000)); }, 0,
     0},
    {"busy_never_falls",
     [](CaptureWriter& w) {
         // A length of -1 asks for a busy period that does not end within the capture. This is
         // reported as a remark, so the exit status stays 0.
         w.refresh_stream(-1);
         // The capture ends 1 ms after its last change, which is 0.3 us after the 0x20's eighth rising edge.
         return std::string("busy still high at the end of the capture, 1 ms after 0x20");
     },
     0, 0},
    {"x_values",
     [](CaptureWriter& w) {
         w.command(0x7F);
         // Read before unknown_mosi moves anything on, because the message names the moment at
         // which the level became unknown and not the command that follows.
         const std::int64_t t = w.now();
         w.unknown_mosi();
         w.wait(1'000'000);
         w.command(0x7F);
         return "MOSI unknown (x or z) at " + at(t) + ": its bits read as 0";
     },
     0, 0},
};

class ReplayFault : public testing::TestWithParam<FaultCase> {};

TEST_P(ReplayFault, IsNamedOnceWithItsTime) {
    CaptureWriter writer(Dialect::Board);
    // Puts an idle microsecond before the fault, so that the expected times are not near 0, where
    // a time that was never set could pass for a right one.
    writer.wait(1'000'000);
    // This call both fills the capture and works out the expected line, so it has to come before
    // text().
    const std::string expected = GetParam().write(writer);
    const Replayed r = replay_text(GetParam().name, writer.text());
    EXPECT_EQ(r.run.code, GetParam().code) << r.run.out << r.run.err;
    // The key of the expected line (up to its first digit) appears once.
    const std::string key = expected.substr(0, expected.find_first_of("0123456789"));
    // For the 25 MHz case the key is "violation fSCL: SCLK at ". Searching by the words before the
    // first digit also finds a line with wrong figures, so a failure shows that line beside the
    // expected one, and a repeated report fails as well.
    EXPECT_EQ(lines_with(r.run, key), std::vector<std::string>{expected}) << r.run.out;
    // Faults of timing and framing are the only violations.
    EXPECT_EQ(lines_with(r.run, "violation").size(), GetParam().violations) << r.run.out;
}

INSTANTIATE_TEST_SUITE_P(Faults, ReplayFault, testing::ValuesIn(kFaults),
                         [](const testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

TEST(ReplayFault, TimingViolationsAreCountedOncePerRefreshCycle) {
    // Two refresh cycles whose every transfer holds CS too briefly: one line
    // each, with the cycle's count.
    CaptureWriter writer(Dialect::Board);
    // 30 ns is under the 65 ns limit, and it is the one timing changed, so the search for tCSHLD
    // below finds one line for each cycle.
    const Spi brief{.cs_hold = 30'000};
    writer.refresh_stream(2'000'000'000'000, brief);
    // The second cycle is just 0x22, its data byte F7 and 0x20: three transfers, and so a count of
    // 3. A count that was not reset after the first refresh would come to 29.
    writer.command(0x22, {0xF7}, brief);
    writer.command(0x20, {}, brief);
    writer.busy(1'000'000'000);
    const Replayed r = replay_text("timing-per-cycle", writer.text());
    const auto lines = lines_with(r.run, "tCSHLD");
    ASSERT_EQ(lines.size(), 2u) << r.run.out;
    EXPECT_NE(lines[0].find("CS low 30 ns after the last SCLK fall, under 65 ns (26 times in the refresh cycle"),
              std::string::npos)
        << lines[0];
    EXPECT_NE(lines[1].find("(3 times in the refresh cycle"), std::string::npos) << lines[1];
    EXPECT_EQ(lines_starting(r.wire_log(), {"violation tCSHLD"}).size(), 2u);
    EXPECT_EQ(r.run.code, 1);
}

// --- Bad input -------------------------------------------------------------

// A correct capture's text, to cut and spoil.
std::string good_capture() {
    CaptureWriter writer(Dialect::Board);
    writer.refresh_stream();
    return writer.text();
}

struct BadCase {
    const char* name;
    // A function rather than a string, so that a text such as the 10 MB identifier is built when
    // its case runs and not at program start.
    std::function<std::string()> text;
    // Counted from 1. It is fixed for the texts written out here, while those made from
    // good_capture depend on how long that capture is, so their line is worked out in the test.
    int line;
    // The beginning of the message after the path and line number. It may stop short of the end,
    // as the time case does just before the capture's own last time.
    const char* reason;
    friend void PrintTo(const BadCase& c, std::ostream* os) { *os << c.name; }
};

// The PNG text is built with an explicit length, since a plain C string would end at its first NUL
// byte.
const BadCase kBad[] = {
    {"empty_file", [] { return std::string(); }, 1, "the file is empty, not a Value Change Dump"},
    {"png", [] { return std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x01", 21); }, 1,
     "not a Value Change Dump: it does not begin with a $ keyword"},
    {"no_enddefinitions",
     [] { return std::string("$timescale 1 ns $end\n$scope module m $end\n$var wire 1 ! SCLK $end\n$upscope $end\n"); },
     4, "the file ends before $enddefinitions"},
    {"ends_inside_var", [] { return std::string("$timescale 1 ns $end\n$var wire 1 ! SCLK\n"); }, 2,
     "the file ends inside $var"},
    {"time_backwards",
     [] {
         std::string text = good_capture();
         // The added line ends properly, so the step back in time is the one fault, and it stands
         // on the last line.
         return text + "#5\n";
     },
     -1, "time goes backwards: #5 after #"},
    {"channel_missing",
     [] {
         return std::string(
             "$timescale 1 ns $end\n$var wire 1 ! SCLK $end\n$var wire 1 \" MOSI $end\n"
             "$var wire 1 # CS $end\n$enddefinitions $end\n#0\n0!\n");
     },
     5, "no DC channel (a variable named DC, D/C, D/C# or DC#, or one given with --map DC=NAME)"},
    {"identifier_of_10_mb",
     [] { return "$timescale 1 ns $end\n$var wire 1 " + std::string(10 << 20, 'i') + " SCLK $end\n"; }, 2,
     "a word of more than 256 characters"},
    {"truncated_last_line",
     [] {
         std::string text = good_capture();
         // Takes off the final newline and the two characters before it. The text then ends within
         // a line, so the line expected is the number of newlines plus one.
         return text.substr(0, text.size() - 3);
     },
     -1, "the last line is cut short (no line end)"},
};

class ReplayBadInput : public testing::TestWithParam<BadCase> {};

TEST_P(ReplayBadInput, ExitsTwoWithTheLineAndWritesNothing) {
    const std::string text = GetParam().text();
    // -1: the capture's last line.
    const long line = GetParam().line > 0 ? GetParam().line
                                          : static_cast<long>(std::count(text.begin(), text.end(), '\n')) +
                                                (text.ends_with('\n') ? 0 : 1);
    const Replayed r = replay_text(std::string("bad-") + GetParam().name, text);
    EXPECT_EQ(r.run.code, epd_replay::kExitBadInput);
    const std::string prefix =
        "epaper_replay: " + r.dir + "/capture.vcd:" + std::to_string(line) + ": " + GetParam().reason;
    // Compares the beginning alone, because a reason may go on with figures taken from the
    // capture. The next check still holds the message to a single line.
    EXPECT_EQ(r.run.err.substr(0, prefix.size()), prefix) << r.run.err;
    EXPECT_EQ(std::count(r.run.err.begin(), r.run.err.end(), '\n'), 1) << r.run.err;
    EXPECT_EQ(r.run.out, "");
    // Neither the out directory nor anything staged beside it.
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(r.dir)) left.push_back(entry.path().filename().string());
    // replay_text made the directory with nothing but the capture in it, so any other name here
    // was left by the replay.
    EXPECT_EQ(left, std::vector<std::string>{"capture.vcd"});
}

INSTANTIATE_TEST_SUITE_P(Inputs, ReplayBadInput, testing::ValuesIn(kBad),
                         [](const testing::TestParamInfo<BadCase>& info) { return std::string(info.param.name); });

TEST(ReplayBadInput, OptionsAndMapsThatDoNotFitAreRefused) {
    CaptureWriter writer(Dialect::GtkWave);
    writer.refresh_stream();
    const std::string text = writer.text();
    // No --map: the capture's D0..D5 are not the panel's names.
    EXPECT_NE(replay_text("map-none", text).run.err.find("no SCLK channel"), std::string::npos);
    // D9 is not declared in this capture. The 21 expected below is a line of the GtkWave writer's
    // output, so a header of another length moves it.
    const auto wrong = replay_text("map-wrong", text, {"--map", "SCLK=D9,MOSI=D1,CS=D2,DC=D3"});
    EXPECT_EQ(wrong.run.code, 2);
    EXPECT_NE(wrong.run.err.find(":21: no variable named 'D9' for SCLK (--map)"), std::string::npos) << wrong.run.err;
    // The variable exists, but a bus cannot stand for a single wire, so a name that is found is
    // refused for its width.
    const auto wide = replay_text("map-wide", text, {"--map", "SCLK=data,MOSI=D1,CS=D2,DC=D3"});
    EXPECT_NE(wide.run.err.find("SCLK ('data') is 8 bits wide; a channel is 1 bit"), std::string::npos) << wide.run.err;
    const auto key = replay_text("map-key", text, {"--map", "CLOCK=D0"});
    EXPECT_EQ(key.run.code, 2);
    // The first line alone is compared, so more text may follow it. If there is no newline, find
    // gives npos and substr takes the whole message.
    EXPECT_EQ(key.run.err.substr(0, key.run.err.find('\n')),
              "epaper_replay: --map: 'CLOCK' is not SCLK, MOSI, CS, DC, RST or BUSY");
    EXPECT_FALSE(fs::exists(key.dir + "/out"));
}

TEST(ReplayOutput, MissingBusyAndResetAreSaidOnceAndTheOutDirLosesOnlyEarlierPictures) {
    const std::string out = epd_test::fresh_dir("replay-no-busy") + "/out";
    // Unlike in replay_text, the out directory exists before the run, with one file named like the
    // replay's own pictures and one that is not.
    fs::create_directories(out);
    ASSERT_TRUE(replay_test::write_file(out + "/refresh-009.png", "an earlier run's"));
    ASSERT_TRUE(replay_test::write_file(out + "/notes.txt", "the user's"));
    // The board's capture without its RST and BUSY variables.
    std::string text = good_capture();
    for (const char* var : {"$var wire 1 % RST $end\n", "$var wire 1 & BUSY $end\n"})
        text.erase(text.find(var), std::string(var).size());
    // This path leads to the directory above out, so the capture does not turn up in the listing
    // of out below.
    const std::string capture = out + "/../capture.vcd";
    ASSERT_TRUE(replay_test::write_file(capture, text));
    const auto run = run_replay({"--out", out, capture});
    EXPECT_EQ(run.code, 2) << run.err;  // its changes name identifiers no $var declares
    // The out directory as it was: the staging inside it gone again.
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(out)) left.push_back(entry.path().filename().string());
    // A directory is listed in no particular order, so the names are sorted before they are
    // compared.
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"notes.txt", "refresh-009.png"}));

    // Declared but renamed, so that nothing finds them: allowed.
    text = good_capture();
    // The lengths 9 and 10 cover " RST $end" and " BUSY $end" exactly. The identifiers stay
    // declared, so the value changes that use them remain valid, unlike in the run above.
    text.replace(text.find(" RST $end"), 9, " NRST $end");
    text.replace(text.find(" BUSY $end"), 10, " NBUSY $end");
    ASSERT_TRUE(replay_test::write_file(capture, text));
    const auto allowed = run_replay({"--out", out, capture});
    EXPECT_EQ(allowed.code, 0) << allowed.err;
    // This is the whole of standard output. Without BUSY there is no measured busy time, so the
    // usual busy line for the refresh is absent too.
    EXPECT_EQ(allowed.out_lines(),
              (std::vector<std::string>{"no RST channel: reset pulses are not seen; the panel starts awake",
                                        "no BUSY channel: the program is taken to wait out every busy period; busy "
                                        "is not checked"}));
    // This run makes one picture, so it would not overwrite number 009; the file is gone because
    // earlier pictures are cleared. notes.txt does not have a picture's name and stays.
    EXPECT_FALSE(fs::exists(out + "/refresh-009.png"));
    EXPECT_TRUE(fs::exists(out + "/refresh-001.png"));
    EXPECT_TRUE(fs::exists(out + "/contact-sheet.png"));
    EXPECT_EQ(epd_test::read_file(out + "/notes.txt"), "the user's");
    EXPECT_NE(allowed.err.find("epaper_replay: 1 refreshes, 0 violations, "), std::string::npos) << allowed.err;
}

// --- The reader in pieces --------------------------------------------------

class Recorder final : public epd_replay::VcdHandler {
  public:
    // Gives each entry its own index as its channel, so that the recorded changes tell the
    // variables apart. The last argument is left untouched, so nothing is refused here.
    void definitions(const epd_replay::VcdHeader& header, std::vector<int>& channels, std::string&) override {
        for (std::size_t i = 0; i < channels.size(); ++i) channels[i] = static_cast<int>(i);
        events.push_back("timescale " + std::to_string(header.timescale_ps));
    }
    void time(std::int64_t ps) override { events.push_back("#" + std::to_string(ps)); }
    void change(int channel, epd_replay::Level level) override {
        events.push_back(std::to_string(channel) + ":" + std::to_string(static_cast<int>(level)));
    }
    // What the reader reported, as text and in order, so that two readings can be compared with a
    // single ==.
    std::vector<std::string> events;
};

TEST(VcdReader, ReadsAFileInPiecesOfAnySizeAsAWhole) {
    CaptureWriter writer(Dialect::GtkWave);
    writer.refresh_stream();
    // Adds a late time, a change in the vector form and a word of 300 characters. The reading thus
    // ends in an error, and the pieces have to agree on that as well.
    const std::string text =
        writer.text() + std::string("#99999999999999\n") + "b1 sc0\n" + std::string(300, 'q') + "\n";
    const auto read = [&](std::size_t piece) {
        Recorder recorder;
        epd_replay::VcdReader reader(recorder);
        for (std::size_t at = 0; at < text.size(); at += piece)
            if (!reader.feed(std::string_view(text).substr(at, piece))) break;
        reader.finish();
        // The error and its line go in as the last event, so comparing the events compares these
        // too.
        recorder.events.push_back(reader.error() + " at line " + std::to_string(reader.error_line()));
        return recorder.events;
    };
    const auto whole = read(text.size());
    // Guards against readings that agree because they stopped early with hardly any events.
    ASSERT_GT(whole.size(), 500u);
    EXPECT_EQ(whole.back(), "a word of more than 256 characters at line " +
                                std::to_string(std::count(text.begin(), text.end(), '\n')));
    // Pieces of one character put a break inside each longer word, and the other sizes move the
    // breaks to different places. The reader has to carry a half-read word and the line count from
    // one piece to the next.
    for (std::size_t piece : {1, 2, 7, 4096}) EXPECT_EQ(read(piece), whole) << piece;
}

}  // namespace

namespace {

TEST(ReplayOutput, ShowsThePercentReadOfACaptureOver50Mb) {
    // A small capture padded past 50 MB by a comment among its changes.
    CaptureWriter writer(Dialect::Board);
    writer.refresh_stream();
    std::string text = writer.text();
    // The 5 is the length of "$end\n", so the padding goes in just after the section that
    // $dumpvars opens.
    const std::size_t first_change = text.find("$end\n", text.find("$dumpvars")) + 5;
    // The dots form one word of 51 million characters, yet the replay is expected to succeed: the
    // limit of 256 characters does not apply inside a comment.
    text.insert(first_change, "$comment " + std::string(51'000'000, '.') + " $end\n");
    const Replayed r = replay_text("progress", text);
    EXPECT_EQ(r.run.code, 0) << r.run.err;
    const std::string capture = r.dir + "/capture.vcd";
    // One line, rewritten as the percent grows (a piece of 1 MiB is 2 %).
    const std::string step = "\repaper_replay: " + capture + ": ";
    std::size_t steps = 0;
    // Some 49 pieces of 1 MiB make up the capture. Asking for 25 steps leaves room for some that
    // are not shown and still proves that the line is rewritten.
    for (std::size_t at = r.run.err.find(step); at != std::string::npos; at = r.run.err.find(step, at + 1)) ++steps;
    EXPECT_GE(steps, 25u);
    EXPECT_NE(r.run.err.find(step + "100% read\n"), std::string::npos);
    // The first newline has to be the one that ends the last step: "100% read" is 9 characters, so
    // it stands 9 after the step's text. A newline any earlier would mean progress spread over
    // several lines.
    EXPECT_EQ(r.run.err.find('\n'), r.run.err.find(step + "100% read\n") + step.size() + 9);
    // Small captures read quietly.
    CaptureWriter small(Dialect::Board);
    small.refresh_stream();
    EXPECT_EQ(replay_text("quiet", small.text()).run.err.find("% read"), std::string::npos);
}

}  // namespace

namespace {

TEST(VcdReader, TakesEveryTimescaleFrom1SecondTo1Picosecond) {
    const auto read = [](const std::string& timescale) {
        Recorder recorder;
        epd_replay::VcdReader reader(recorder);
        reader.feed("$timescale " + timescale + " $end\n$var wire 1 ! SCLK $end\n$enddefinitions $end\n#3\n1!\n");
        reader.finish();
        // Failure is looked at first, because a refused timescale leaves no events to index.
        // Otherwise the first two events are the timescale and the time #3, so "10 us" gives
        // 10,000,000 ps and 30,000,000 ps.
        return reader.failed() ? reader.error() : recorder.events.front() + " " + recorder.events[1];
    };
    // Times are whole picoseconds, so 1 fs cannot be held and is refused, as is a number other
    // than 1, 10 or 100. "1ns" checks that the space before the unit may be missing.
    const std::pair<const char*, const char*> kScales[] = {
        {"1 s", "timescale 1000000000000 #3000000000000"},
        {"100 ms", "timescale 100000000000 #300000000000"},
        {"10 us", "timescale 10000000 #30000000"},
        {"1ns", "timescale 1000 #3000"},
        {"100 ps", "timescale 100 #300"},
        {"1 ps", "timescale 1 #3"},
        {"1 fs", "timescale '1 fs' is not 1, 10 or 100 of s, ms, us, ns or ps"},
        {"2 ns", "timescale '2 ns' is not 1, 10 or 100 of s, ms, us, ns or ps"},
    };
    for (const auto& [timescale, expected] : kScales) EXPECT_EQ(read(timescale), expected) << timescale;
}

}  // namespace
