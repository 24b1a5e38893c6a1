// epaper_show's road on a 12-megapixel photo: decoding the JPEG at full size
// and at the DCT scale the glass needs, decoding the PNG whole and row by row
// (its rows inflated on a second thread and dropped), fitting the full
// picture to the glass, and the program's road (file bytes to the glass) for
// the JPEG and the same picture as a PNG, and for the PNG the road through
// the whole decoded picture that it takes for a quarter turn.
#include <benchmark/benchmark.h>

#include "jpeg_file.h"
#include "picture_file.h"
#include "picture_to_inks.h"
#include "show_pictures.h"

namespace {

void count_pixels(benchmark::State& state) {
    state.counters["Mpixel/s"] = benchmark::Counter(static_cast<double>(show_bench::kPhotoWidth) *
                                                        show_bench::kPhotoHeight * state.iterations() / 1e6,
                                                    benchmark::Counter::kIsRate);
}

void BM_JpegDecode_Full(benchmark::State& state) {
    const auto& file = show_bench::large_photo_jpeg();
    for (auto _ : state) {
        epd_pictures::RgbaPicture picture;
        if (!epd_pictures::read_jpeg(file, picture)) state.SkipWithError("not decoded");
        benchmark::DoNotOptimize(picture.rgba.data());
    }
    count_pixels(state);
}
BENCHMARK(BM_JpegDecode_Full)->Unit(benchmark::kMillisecond);

void BM_JpegDecode_ForTheGlass(benchmark::State& state) {
    const auto& file = show_bench::large_photo_jpeg();
    for (auto _ : state) {
        epd_pictures::LoadedPicture loaded;
        std::string error;
        if (!epd_pictures::load_picture(file, {}, loaded, error)) state.SkipWithError(error.c_str());
        benchmark::DoNotOptimize(loaded.picture.rgba.data());
        state.counters["scale 1/N"] = loaded.scale_denominator;
    }
    count_pixels(state);
}
BENCHMARK(BM_JpegDecode_ForTheGlass)->Unit(benchmark::kMillisecond);

void BM_PngDecode(benchmark::State& state) {
    const auto& file = show_bench::large_photo_png();
    for (auto _ : state) {
        epd_pictures::RgbaPicture picture;
        if (!epd_pictures::read_png(file, picture)) state.SkipWithError("not decoded");
        benchmark::DoNotOptimize(picture.rgba.data());
    }
    count_pixels(state);
}
BENCHMARK(BM_PngDecode)->Unit(benchmark::kMillisecond);

class DroppedRows : public epd_pictures::PngRowSink {
public:
    void begin(int, int) override {}
    void rows(int, int count, const std::uint8_t* rgba) override { benchmark::DoNotOptimize(rgba[count - 1]); }
};

void BM_PngRows(benchmark::State& state) {
    const auto& file = show_bench::large_photo_png();
    for (auto _ : state) {
        DroppedRows rows;
        if (!epd_pictures::read_png_rows(file, rows)) state.SkipWithError("not decoded");
    }
    count_pixels(state);
}
BENCHMARK(BM_PngRows)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FitToTheGlass(benchmark::State& state) {
    const epd_pictures::RgbaPicture picture = show_bench::large_photo();
    for (auto _ : state) {
        const epd_pictures::LinearPicture fitted = epd_pictures::fit_picture(
            picture, 0, epd_pictures::Fit::Contain, epd_pictures::kGlassWidth, epd_pictures::kGlassHeight);
        benchmark::DoNotOptimize(fitted.pixels.data());
    }
    count_pixels(state);
}
BENCHMARK(BM_FitToTheGlass)->Unit(benchmark::kMillisecond);

// A 4000 x 3000 drawing (2 px lines on white every 37 px, a dark box in
// every fifth cell), classed as graphics, to the glass with the default
// settings.
void BM_GraphicsToTheGlass(benchmark::State& state) {
    epd_pictures::RgbaPicture picture{4000, 3000, {}};
    picture.rgba.assign(4u * 4000 * 3000, 255);
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            if (x % 37 < 2 || y % 37 < 2 || ((x / 37 + y / 37) % 5 == 0 && x % 37 > 10 && y % 37 > 10)) {
                std::uint8_t* p = picture.rgba.data() + 4 * (static_cast<std::size_t>(y) * picture.width + x);
                p[0] = p[1] = p[2] = 40;
            }
        }
    }
    for (auto _ : state) {
        const epd_pictures::InkPicture glass = epd_pictures::picture_to_inks(picture, {});
        benchmark::DoNotOptimize(glass.inks.data());
    }
    state.SetItemsProcessed(state.iterations() * picture.width * picture.height);
}
BENCHMARK(BM_GraphicsToTheGlass)->Unit(benchmark::kMillisecond);

void road(benchmark::State& state, const std::vector<std::uint8_t>& file) {
    for (auto _ : state) {
        epd_pictures::PictureGlass shown;
        std::string error;
        if (!epd_pictures::picture_glass(file, {}, shown, error)) state.SkipWithError(error.c_str());
        benchmark::DoNotOptimize(shown.glass.inks.data());
    }
    count_pixels(state);
}

void BM_ShowRoad_Jpeg(benchmark::State& state) { road(state, show_bench::large_photo_jpeg()); }
BENCHMARK(BM_ShowRoad_Jpeg)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ShowRoad_Png(benchmark::State& state) { road(state, show_bench::large_photo_png()); }
BENCHMARK(BM_ShowRoad_Png)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ShowRoad_Png_WholePicture(benchmark::State& state) {
    const auto& file = show_bench::large_photo_png();
    for (auto _ : state) {
        epd_pictures::LoadedPicture loaded;
        std::string error;
        if (!epd_pictures::load_picture(file, {}, loaded, error)) state.SkipWithError(error.c_str());
        const epd_pictures::InkPicture glass = epd_pictures::picture_to_inks(loaded.picture, {});
        benchmark::DoNotOptimize(glass.inks.data());
    }
    count_pixels(state);
}
BENCHMARK(BM_ShowRoad_Png_WholePicture)->Unit(benchmark::kMillisecond);

}  // namespace
BENCHMARK_MAIN();
