// Panel::show on the virtual board, called from C++: the same call
// bench/python_bench.py times through the Python module, for the cost the
// module adds. The board models the refresh's busy time (it does not wait it
// out), so a call is its bytes on the board and its glass PNG.
#include <benchmark/benchmark.h>

#include <epaper/epaper.hpp>

namespace {

void BM_ShowOnTheVirtualBoard(benchmark::State& state) {
    epaper::Panel panel;
    epaper::Picture picture;
    epaper::Canvas canvas(picture);
    canvas.circle(125, 61, 40, epaper::Ink::Red, true);
    canvas.text(10, 10, "bench", epaper::Font::Size24);
    for (auto _ : state) panel.show(picture);
}
BENCHMARK(BM_ShowOnTheVirtualBoard)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
