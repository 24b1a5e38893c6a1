// Fuzz target: the panel model alone, through its C++ API, fed arbitrary
// event sequences: command and data bytes at any data/command and chip-select
// level, reset levels and pulses, busy reads, pauses of the modelled clock,
// and whole commands with their data (deep sleep, refreshes, windows, RAM
// options, temperature) so that deep states are reached; the model's
// switches, busy durations and timing come from the input too.
//
// Checked on every input: every refresh's glass holds only the three inks, is
// the model's glass and the last of its refresh glasses, and comes only while
// awake and with a control byte that drives the glass; nothing the model
// shows (RAMs, glass, refreshes) changes while it is asleep; a reset pulse
// wakes it and ends a busy that is not stuck; busy reads follow busy();
// counted, busy falls within its reads, and in time once the clock has passed
// the longest period; the clock never goes back; after a partial refresh the
// 0x26 RAM equals the 0x24 RAM unless the switch says otherwise; notes come
// only at the end of a refresh cycle (a 0x20 or the end of the run), with a
// text and a count; a missing panel reports nothing but its selected bytes;
// the refresh glasses grow by one a refresh and nothing else grows.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

#include "fuzz_check.h"
#include "model/panel_model.h"

namespace {

using vboard::Glass;
using vboard::Ink;
using vboard::Ram;
using vboard::detail::PanelModel;

void require(bool condition, const char* what) { fuzz_check::require(condition, "model_fuzz", what); }

// The checker's whole-array tests, left out of the coverage instrumentation:
// they are not the model's code, and element by element under comparison
// tracing they took most of an input's time.
template <typename Array>
[[clang::no_sanitize("coverage")]] bool same(const Array& a, const Array& b) {
    return std::memcmp(a.data(), b.data(), sizeof a) == 0;
}

[[clang::no_sanitize("coverage")]] bool only_three_inks(const Glass& glass) {
    for (Ink ink : glass)
        if (ink != Ink::White && ink != Ink::Black && ink != Ink::Red) return false;
    return true;
}

// An input runs at most this many refreshes, so one input stays fast and its
// refresh glasses (30,500 bytes each) stay few.
constexpr int kMaxRefreshes = 6;

class Checker final : public vboard::detail::PanelObserver {
  public:
    PanelModel panel{*this};
    int bytes = 0, violations = 0, refreshes = 0, notes = 0;
    bool cycle_ends = false;  // a 0x20 or the end of the run is being handled

    void byte_received(bool, std::uint8_t) override { ++bytes; }
    void violation(std::string text) override {
        require(text.empty() != texts, "a violation with a text not asked for, or without one asked for");
        ++violations;
    }
    bool wants_violation_texts() const override { return texts; }
    void refreshed(std::uint8_t control, const Glass& glass) override {
        ++refreshes;
        require(!panel.asleep(), "a refresh while asleep");
        require((control & 0x04) != 0, "a refresh with a control byte that drives no glass");
        require(only_three_inks(glass), "a fourth ink");
        require(&glass == &panel.glass(), "the refresh reports a glass other than the model's");
        require(panel.refresh_count() == refreshes && same(panel.refresh_glasses().back(), glass),
                "the refresh glasses miss the refresh");
        if (control & 0x08) partial_refresh = true;
    }
    void note(std::string text, int count) override {
        ++notes;
        require(cycle_ends, "a note before its refresh cycle has ended");
        require(!text.empty() && count >= 1, "a note without a text or a count");
    }

    bool partial_refresh = false;  // the last call ran a partial refresh
    bool texts = true;             // violations come with their texts
};

// What the model shows, taken when it falls asleep and compared when it wakes.
struct Shown {
    Ram ram24, ram26;
    Glass glass;
    int refreshes;
    bool operator==(const Shown& other) const {
        return same(ram24, other.ram24) && same(ram26, other.ram26) && same(glass, other.glass) &&
               refreshes == other.refreshes;
    }
};

Shown shown(const PanelModel& panel) { return {panel.ram24(), panel.ram26(), panel.glass(), panel.refresh_count()}; }

// Whole commands with their data bytes from the input; most of the model's
// states are behind one of these.
constexpr std::uint8_t kCommands[] = {0x10, 0x11, 0x12, 0x20, 0x22, 0x24, 0x26, 0x44, 0x45, 0x4E,
                                      0x4F, 0x3C, 0x01, 0x18, 0x1A, 0x21, 0x37, 0x0C, 0x32, 0x7F};

// A busy duration from the input: up to about 16 ms, so that a pause can pass it.
std::int64_t duration(FuzzedDataProvider& in) { return in.ConsumeIntegralInRange<std::int64_t>(0, 1 << 24); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    static Checker checker;  // the model holds 110 kB: kept, and powered on afresh for each input
    checker.bytes = checker.violations = checker.refreshes = checker.notes = 0;
    checker.partial_refresh = false;
    PanelModel& panel = checker.panel;

    PanelModel::Config config;
    const std::uint8_t setup = in.ConsumeIntegral<std::uint8_t>();
    config.present = (setup & 0x0F) != 0;
    config.stuck_busy = (setup & 0x30) == 0x30;
    config.busy_reads = setup >> 6;
    checker.texts = (setup & 0x0F) != 0x01;  // without texts for one setup in sixteen
    const std::uint8_t model = in.ConsumeIntegral<std::uint8_t>();
    config.switches = (model & 0x0F) | ((model & 0xC0) >> 2) | ((setup & 0x0F) == 0x0F ? vboard::kModelNoWaveformNoUpdate : 0);
    config.busy_in_time = model & 0x10;
    if (model & 0x20) config.durations = {duration(in), duration(in), duration(in), duration(in)};
    const std::int64_t longest = std::max(
        {config.durations.reset_ns, config.durations.load_ns, config.durations.full_ns, config.durations.partial_ns});
    const bool counted = !config.busy_in_time && !config.stuck_busy;
    panel.power_on(config);

    std::optional<Shown> asleep_with;  // what the panel showed when it fell asleep; set while asleep
    int selected_bytes = 0;
    int high_reads = 0;  // busy reads that saw busy high since the last byte or reset level
    std::int64_t last_now = panel.now_ns();

    // After every call into the model.
    auto settle = [&] {
        require(panel.now_ns() >= last_now, "the clock went back");
        last_now = panel.now_ns();
        // Under no-waveform-no-update a refresh with no waveform loaded changes
        // nothing, its copy to the 0x26 RAM included.
        if (checker.partial_refresh && (config.switches & vboard::kModelPartialCopy) &&
            !(config.switches & vboard::kModelNoWaveformNoUpdate)) {
            require(same(panel.ram26(), panel.ram24()),
                    "a partial refresh leaves the 0x26 RAM apart from the 0x24 RAM");
        }
        checker.partial_refresh = false;
        if (panel.asleep() && !asleep_with) asleep_with = shown(panel);
        if (!panel.asleep() && asleep_with) {
            require(shown(panel) == *asleep_with, "the panel changed while asleep");
            asleep_with.reset();
        }
    };
    auto clock = [&](std::uint8_t value, bool is_data, bool selected) {
        selected_bytes += selected;
        high_reads = 0;
        checker.cycle_ends = !is_data && value == 0x20;
        panel.clock_byte(value, is_data, selected);
        checker.cycle_ends = false;
        settle();
    };

    while (in.remaining_bytes() > 0 && checker.refreshes < kMaxRefreshes) {
        const std::uint8_t op = in.ConsumeIntegral<std::uint8_t>();
        const int flags = op >> 3;
        switch (op & 0x07) {
            case 0:
            case 1:
            case 2:  // one byte; chip select high for one in four
                clock(in.ConsumeIntegral<std::uint8_t>(), flags & 1, (flags & 6) != 6);
                break;
            case 3: {  // a whole command, its data bytes next in the input
                const std::uint8_t command = kCommands[static_cast<unsigned>(flags) % std::size(kCommands)];
                clock(command, false, true);
                // 0x37's ten bytes reach the ping-pong bit in its sixth.
                const int count = in.ConsumeIntegralInRange(0, command == 0x37 ? 10 : 4);
                for (int i = 0; i < count; ++i) clock(in.ConsumeIntegral<std::uint8_t>(), true, true);
                break;
            }
            case 4:
                if (flags & 1) {
                    high_reads = 0;
                    panel.set_reset(flags & 2);
                } else {  // a pause: the board moves the clock on
                    panel.advance(duration(in) << (flags & 0x0E));
                    // Any busy period began by the clock before the pause.
                    if (config.busy_in_time && !config.stuck_busy && !panel.asleep())
                        require(!panel.busy() || panel.now_ns() - last_now <= longest,
                                "busy in time outlasts the longest period");
                }
                settle();
                break;
            case 5:  // a reset pulse
                high_reads = 0;
                panel.set_reset(false);
                settle();
                panel.set_reset(true);
                settle();
                if (config.present) {
                    require(!panel.asleep(), "a reset pulse leaves the panel asleep");
                    require(panel.busy() == config.stuck_busy, "a reset pulse leaves the panel busy");
                }
                break;
            case 6:  // busy reads
                for (int i = 0; i <= (flags & 7); ++i) {
                    const bool before = panel.busy();
                    const bool read = panel.read_busy();
                    if (config.present) require(read == before, "a busy read differs from the busy line");
                    if (read && counted && config.present && !panel.asleep())
                        require(++high_reads <= config.busy_reads, "counted busy outlasts its reads");
                    settle();
                }
                break;
            case 7:
                checker.cycle_ends = true;
                panel.finish();
                checker.cycle_ends = false;
                settle();
                break;
        }
    }
    checker.cycle_ends = true;
    panel.finish();
    checker.cycle_ends = false;
    if (asleep_with) require(shown(panel) == *asleep_with, "the panel changed while asleep");

    require(static_cast<int>(panel.refresh_glasses().size()) == checker.refreshes,
            "the refresh glasses grow without a refresh");
    if (!config.present) {
        require(checker.violations == 0 && checker.refreshes == 0 && checker.notes == 0,
                "a missing panel reports violations, refreshes or notes");
        require(checker.bytes == selected_bytes, "a missing panel reports bytes other than the selected ones");
        require(!panel.asleep(), "a missing panel sleeps");
    }
    return 0;
}
