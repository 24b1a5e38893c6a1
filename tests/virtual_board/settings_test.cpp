// The board's settings read from the environment's text: fault names and
// the lines other programs hold, model switches, busy durations, refused
// values said once, and the start line that names what differs.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "board_link.h"
#include "case_names.h"

namespace {

// One spec string goes through two parsers, so a case holds both results: the fault bits and the
// lines with their holders.
struct FaultNamesCase {
    const char* name;
    const char* spec;
    unsigned expected;
    // Cases that leave this out expect no held line at all.
    std::vector<vboard::UsedLine> used = {};  // the lines held by other programs

    friend void PrintTo(const FaultNamesCase& c, std::ostream* os) {
        *os << '"' << c.spec << "\" -> 0x" << std::hex << c.expected << std::dec << ", " << c.used.size()
            << " used lines";
    }
};

class FaultNames : public testing::TestWithParam<FaultNamesCase> {};

// Both parsers must agree on which line-used items are well formed: a spec with none of them gives
// neither the kFaultLineUsed bit nor an entry in the list.
TEST_P(FaultNames, Parse) {
    EXPECT_EQ(vboard::parse_faults(GetParam().spec), GetParam().expected);
    EXPECT_EQ(vboard::parse_used_lines(GetParam().spec), GetParam().used);
}

INSTANTIATE_TEST_SUITE_P(
    Specs, FaultNames,
    testing::Values(FaultNamesCase{"Empty", "", 0}, FaultNamesCase{"One", "chip-open", vboard::kFaultChipOpen},
                    FaultNamesCase{"Two", "chip-open,stuck-busy", vboard::kFaultChipOpen | vboard::kFaultStuckBusy},
                    FaultNamesCase{"SpacesAndEmptyItems", " no-panel , setup,",
                                   vboard::kFaultNoPanel | vboard::kFaultSetup},
                    FaultNamesCase{"UnknownNameSkipped", "spi-open,bogus", vboard::kFaultSpiOpen},
                    FaultNamesCase{"LongerNameIsUnknown", "chip-opens", 0},
                    FaultNamesCase{"DeniedAndDeaf", "chip-denied,spi-denied,deaf-panel",
                                   vboard::kFaultChipDenied | vboard::kFaultSpiDenied | vboard::kFaultDeafPanel},
                    FaultNamesCase{"LineUsed", "line-used:25:other-program", vboard::kFaultLineUsed,
                                   {{25, "other-program"}}},
                    FaultNamesCase{"LineUsedLastForALineWins", "line-used:25:a,no-panel,line-used:8:spi0 CS0,line-used:25:b",
                                   vboard::kFaultLineUsed | vboard::kFaultNoPanel, {{8, "spi0 CS0"}, {25, "b"}}},
                    FaultNamesCase{"LineUsedMalformedSkipped",
                                   "line-used:54:x,line-used:25:,line-used:x:y,line-used,line-used:7:"
                                   "a-consumer-name-of-32-characters",
                                   0}),
    [](const testing::TestParamInfo<FaultNamesCase>& info) { return std::string(info.param.name); });

struct ModelSwitchCase {
    const char* name;
    const char* spec;
    unsigned expected;
    // The exact text expected on stderr; the empty default means the parser must stay silent.
    const char* reported = "";
    friend void PrintTo(const ModelSwitchCase& c, std::ostream* os) { *os << '"' << c.spec << '"'; }
};

class ModelSwitchNames : public testing::TestWithParam<ModelSwitchCase> {};

TEST_P(ModelSwitchNames, Parse) {
    // Capture has to start before the parser runs, as its messages go straight to stderr;
    // GetCapturedStderr ends the capture, which lets the next case start its own.
    testing::internal::CaptureStderr();
    EXPECT_EQ(vboard::parse_model_switches(GetParam().spec), GetParam().expected);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), GetParam().reported);
}

// An unknown name is skipped without spoiling the items after it. The old name sets no bit either,
// but gets its own message pointing to the switch that replaced it.
INSTANTIATE_TEST_SUITE_P(
    Specs, ModelSwitchNames,
    testing::Values(ModelSwitchCase{"Empty", "", 0},
                    ModelSwitchCase{"Each",
                                    "partial-copy, reset-defaults,soft-reset-keeps,counter-to-window-start,"
                                    "partial-drives-all,soft-reset-stops-analog,no-waveform-no-update",
                                    vboard::kModelPartialCopy | vboard::kModelResetDefaults |
                                        vboard::kModelSoftResetKeeps | vboard::kModelCounterToWindowStart |
                                        vboard::kModelPartialDrivesAll | vboard::kModelSoftResetStopsAnalog |
                                        vboard::kModelNoWaveformNoUpdate},
                    ModelSwitchCase{"UnknownNameSkipped", "partial-copyy,reset-defaults", vboard::kModelResetDefaults,
                                    "virtual board: unknown model switch 'partial-copyy' ignored\n"},
                    ModelSwitchCase{"OldNameIsNowTheDefault", "no-partial-copy", 0,
                                    "virtual board: model switch 'no-partial-copy' is now the default "
                                    "('partial-copy' turns it)\n"}),
    [](const testing::TestParamInfo<ModelSwitchCase>& info) { return std::string(info.param.name); });

// Durations are given in milliseconds and kept in nanoseconds, so partial=0.5 becomes 500,000. A
// refused item leaves its field at the default passed in, as load=x does, and the items around it
// still count.
TEST(ModelSettings, DurationsInMillisecondsOverTheDefaultsAndBadItemsReported) {
    const vboard::BusyDurations defaults{};
    testing::internal::CaptureStderr();
    const vboard::BusyDurations parsed =
        vboard::parse_durations("full=2000, partial=0.5,reset=1,load=x,fast=3,=", defaults);
    const std::string reported = testing::internal::GetCapturedStderr();
    EXPECT_EQ(parsed.full_ns, 2'000'000'000);
    EXPECT_EQ(parsed.partial_ns, 500'000);
    EXPECT_EQ(parsed.reset_ns, 1'000'000);
    EXPECT_EQ(parsed.load_ns, defaults.load_ns);
    // The messages follow the order of the items in the spec; a lone '=' counts as a bad item, not
    // as an empty one.
    EXPECT_EQ(reported,
              "virtual board: duration 'load=x' ignored (reset, load, full or partial=MS)\n"
              "virtual board: duration 'fast=3' ignored (reset, load, full or partial=MS)\n"
              "virtual board: duration '=' ignored (reset, load, full or partial=MS)\n");

    // A second capture may start only because the first was ended above; googletest allows one at
    // a time.
    testing::internal::CaptureStderr();
    EXPECT_TRUE(vboard::parse_panel_timing("panel"));
    // Empty text means the setting is not given, so it yields false without a message, unlike an
    // unknown word.
    EXPECT_FALSE(vboard::parse_panel_timing(""));
    EXPECT_FALSE(vboard::parse_panel_timing("wall"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "virtual board: timing 'wall' ignored (only 'panel')\n");
}

// Settings' values that are refused: each bad value said once however often
// it is listed, with its control characters escaped so the message stays one
// line; an event number of 0 and durations that are not decimal refused.
struct RefusedCase {
    const char* name;
    // Points to one of the adapters below, which turn each parser's own result type into text so
    // that a single test body serves them all.
    std::string (*parse)(const std::string& spec);  // what it takes, as text
    std::string spec;
    // For a refused value this is what remains in force: the default, 0 or the word "refused".
    std::string taken;
    std::string reported;
    friend void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }
};

std::string faults_taken(const std::string& spec) { return std::to_string(vboard::parse_faults(spec)); }
std::string switches_taken(const std::string& spec) { return std::to_string(vboard::parse_model_switches(spec)); }
std::string full_taken(const std::string& spec) {
    return std::to_string(vboard::parse_durations(spec, vboard::BusyDurations{}).full_ns);
}
// The event number is read from options only when the parser accepts the spec.
std::string interrupt_taken(const std::string& spec) {
    vboard::Options options;
    return vboard::parse_interrupt(spec, options) ? std::to_string(options.interrupt_after_events) : "refused";
}

class RefusedSetting : public testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedSetting, IsSaidOnceInOneLine) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(GetParam().parse(GetParam().spec), GetParam().taken);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), GetParam().reported);
}

// Taken from the struct itself, so the cases hold whatever the default duration is.
const std::string kFullDefault = std::to_string(vboard::BusyDurations{}.full_ns);
// Starts with the quote that closes the refused item, so a case needs to spell out only the
// message up to that item.
const std::string kDurationHint = "' ignored (reset, load, full or partial=MS)\n";

INSTANTIATE_TEST_SUITE_P(
    Settings, RefusedSetting,
    testing::Values(
        RefusedCase{"fault_repeated", faults_taken, "bogus,bogus,no-panel,bogus", std::to_string(vboard::kFaultNoPanel),
                    "virtual board: unknown fault 'bogus' ignored\n"},
        RefusedCase{"fault_with_newline_and_escape", faults_taken, "a\nb,\x1b[2J\t\x7f", "0",
                    "virtual board: unknown fault 'a\\nb' ignored\n"
                    "virtual board: unknown fault '\\x1b[2J\\t\\x7f' ignored\n"},
        RefusedCase{"switch_repeated", switches_taken, "zap,zap,no-partial-copy,no-partial-copy", "0",
                    "virtual board: unknown model switch 'zap' ignored\n"
                    "virtual board: model switch 'no-partial-copy' is now the default ('partial-copy' turns it)\n"},
        RefusedCase{"duration_hexadecimal", full_taken, "full=0x10,full=0x10", kFullDefault,
                    "virtual board: duration 'full=0x10" + kDurationHint},
        RefusedCase{"duration_exponent", full_taken, "full=1e3", kFullDefault,
                    "virtual board: duration 'full=1e3" + kDurationHint},
        RefusedCase{"duration_signed", full_taken, "full=+5", kFullDefault,
                    "virtual board: duration 'full=+5" + kDurationHint},
        RefusedCase{"duration_decimal", full_taken, "full=16.5", "16500000", ""},
        RefusedCase{"interrupt_zero", interrupt_taken, "0", "refused", ""},
        RefusedCase{"interrupt_zero_term", interrupt_taken, "000:TERM", "refused", ""},
        RefusedCase{"interrupt_first_event", interrupt_taken, "1:TERM", "1", ""}),
    [](const testing::TestParamInfo<RefusedCase>& info) { return std::string(info.param.name); });

// The start line's clauses name only the settings that differ from the defaults.
TEST(ModelSettings, StartLineNamesWhatDiffersFromTheDefaults) {
    vboard::BusyDurations durations{};
    // With nothing changed the text is empty, with no clause or separator left behind.
    EXPECT_EQ(vboard::model_settings_text(0, durations, false), "");
    durations.full_ns = 2'000'000'000;
    durations.partial_ns = 500'000;
    // Clauses come in the order model, durations, timing, joined by semicolons. Reset and load
    // still have their defaults and so are not listed.
    EXPECT_EQ(vboard::model_settings_text(vboard::kModelPartialCopy | vboard::kModelResetDefaults, durations, true),
              "model partial-copy, reset-defaults; durations full=2000, partial=0.5 ms; timing panel: busy held "
              "for its modelled time");
    EXPECT_EQ(vboard::model_settings_text(vboard::kModelCounterToWindowStart, {}, false),
              "model counter-to-window-start");
}

// A duration's figure on the start line reads back as the same duration,
// however many digits it has; one that would round to 10^9 ms is refused.
TEST(ModelSettings, StartLineDurationsReadBackTheSame) {
    const vboard::BusyDurations defaults{};
    // 0.123456789 ms is 123,456.789 ns and is rounded to 123,457. The nine digits of full must
    // survive as well; a figure cut to six significant digits would read back as another duration.
    const vboard::BusyDurations parsed = vboard::parse_durations("full=999999991,partial=0.123456789", defaults);
    EXPECT_EQ(parsed.full_ns, 999'999'991'000'000);
    EXPECT_EQ(parsed.partial_ns, 123'457);
    EXPECT_EQ(vboard::model_settings_text(0, parsed, false), "durations full=999999991, partial=0.123457 ms");
    // The same figures as on the start line, parsed again, must give an equal struct in every
    // field.
    EXPECT_EQ(vboard::parse_durations("full=999999991, partial=0.123457", defaults), parsed);

    testing::internal::CaptureStderr();
    // 999999999.9999999 ms lies a tenth of a nanosecond below 10^15 ns, so rounding would carry it
    // to the refused 10^9 ms.
    EXPECT_EQ(vboard::parse_durations("load=999999999.9999999", defaults), defaults);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("'load=999999999.9999999' ignored"), std::string::npos);
}

}  // namespace
