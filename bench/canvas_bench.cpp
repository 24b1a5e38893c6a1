// libepaper's canvas: what its calls cost on a picture, from a dot to the
// largest shapes it takes (the filled picture, the disc of radius 30,000, a
// line between the ends of int).
#include <benchmark/benchmark.h>

#include <climits>

#include <epaper/epaper.hpp>

namespace {

using epaper::Canvas;
using epaper::Ink;
using epaper::Picture;

template <typename Draw>
void run(benchmark::State& state, Draw&& draw) {
    Picture picture;
    Canvas canvas(picture);
    for (auto _ : state) {
        draw(canvas);
        benchmark::DoNotOptimize(picture);
    }
}

void BM_CanvasPoint(benchmark::State& state) {
    run(state, [](Canvas& c) { c.point(100, 60, Ink::Black, 3); });
}
void BM_CanvasLineAcrossThePicture(benchmark::State& state) {
    run(state, [](Canvas& c) { c.line(0, 0, 249, 121, Ink::Black, 2); });
}
void BM_CanvasLineBetweenTheEndsOfInt(benchmark::State& state) {
    run(state, [](Canvas& c) { c.line(INT_MIN, INT_MIN, INT_MAX, INT_MAX); });
}
void BM_CanvasFilledPicture(benchmark::State& state) {
    run(state, [](Canvas& c) { c.rectangle(0, 0, 250, 122, Ink::Black, true); });
}
void BM_CanvasCircle(benchmark::State& state) {
    run(state, [](Canvas& c) { c.circle(125, 61, 50); });
}
void BM_CanvasDiscOfRadius30000(benchmark::State& state) {
    run(state, [](Canvas& c) { c.circle(125, 61, 30000, Ink::Black, true); });
}
void BM_CanvasTextLine(benchmark::State& state) {
    run(state, [](Canvas& c) { c.text(0, 0, "12:34 Saturday", epaper::Font::Size16); });
}

BENCHMARK(BM_CanvasPoint);
BENCHMARK(BM_CanvasLineAcrossThePicture);
BENCHMARK(BM_CanvasLineBetweenTheEndsOfInt);
BENCHMARK(BM_CanvasFilledPicture);
BENCHMARK(BM_CanvasCircle);
BENCHMARK(BM_CanvasDiscOfRadius30000);
BENCHMARK(BM_CanvasTextLine);

}  // namespace

BENCHMARK_MAIN();
