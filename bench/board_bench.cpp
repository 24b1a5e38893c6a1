// EPD_Display through the wiringPi link into the virtual board: the host time
// of one panel byte on the board's byte path (the front door's calls, the
// lines, the model), with each of the board's outputs off or on.
//
//  - no outputs: no wire.log, no call record, no VCD, no in-memory trace; a
//    byte costs the front door and the model only;
//  - events kept: the in-memory trace the tests read (the default of reset());
//  - wire.log, call log, VCD: one output file at a time.
//
// The files go to a directory under the system's temporary directory; the
// board is reset every few frames (untimed) so that they stay small.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "2in13_epd.h"
#include "epd_gui.h"
#include "epd_link.h"
#include "virtual_board.h"

namespace {

enum class Output { None, Events, WireLog, CallLog, Vcd };

constexpr int kFramesPerRun = 8;

std::filesystem::path bench_dir() {
    static const std::filesystem::path dir = [] {
        auto path = std::filesystem::temp_directory_path() / "epd-board-bench";
        std::filesystem::create_directories(path);
        return path;
    }();
    return dir;
}

vboard::Options options_for(Output output) {
    vboard::Options options;
    options.keep_events = output == Output::Events;
    const std::string dir = bench_dir().string();
    if (output == Output::WireLog) options.out_dir = dir + "/out";
    if (output == Output::CallLog) options.calls_file = dir + "/calls.txt";
    if (output == Output::Vcd) options.vcd_file = dir + "/lines.vcd";
    return options;
}

// A fresh board with the link set up and the panel initialised, as before a frame.
void start_run(const vboard::Options& options) {
    vboard::reset(options);
    EPD_GPIO_Init();
    EPD_HW_Init();
}

void BM_EPD_Display_Board(benchmark::State& state, Output output) {
    const vboard::Options options = options_for(output);
    Image_Init(BWimage, 122, 250, 90, 255);
    Gui_Clear(255);
    for (int i = 0; i < 4000; i += 7)
        BWimage[i] = static_cast<std::uint8_t>(i), RWimage[i] = static_cast<std::uint8_t>(~i);
    start_run(options);
    int frames = 0;
    for (auto _ : state) {
        if (frames == kFramesPerRun) {
            state.PauseTiming();
            start_run(options);
            frames = 0;
            state.ResumeTiming();
        }
        EPD_Display(BWimage, RWimage);
        ++frames;
    }
    constexpr double kBytesPerFrame = 2 + 2 * 4000;  // two commands, two planes
    const double bytes = kBytesPerFrame * static_cast<double>(state.iterations());
    state.counters["per_byte"] = benchmark::Counter(bytes, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
    vboard::finish();
    vboard::reset();
}

BENCHMARK_CAPTURE(BM_EPD_Display_Board, no_outputs, Output::None);
BENCHMARK_CAPTURE(BM_EPD_Display_Board, events_kept, Output::Events);
BENCHMARK_CAPTURE(BM_EPD_Display_Board, wire_log, Output::WireLog);
BENCHMARK_CAPTURE(BM_EPD_Display_Board, call_log, Output::CallLog);
BENCHMARK_CAPTURE(BM_EPD_Display_Board, vcd, Output::Vcd);

}  // namespace

BENCHMARK_MAIN();
