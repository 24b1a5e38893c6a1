// PNG decoding by libpng (epaper_show's road today), libspng and libdeflate
// on 12- and 48-megapixel pictures of every kind (png_kinds.h), on one
// thread but for road/show, to tell whether another decoder would make the
// PNG road faster:
//   decode/libpng    read_png_rows in turn, rows dropped: the road's decoding
//   decode/libspng   libspng's rows into 8-bit RGBA (a whole picture when
//                    interlaced, as libpng's road does), 16 at a time, dropped;
//                    "differ" counts the bytes unlike read_png's
//   inflate/zlib     the image data's chunks checked (CRC-32) and inflated by
//                    zlib into a 64 KB buffer over and over: what of
//                    decode/libpng is zlib's
//   inflate/libdeflate  the same checks, and the whole stream inflated at
//                    once by libdeflate into memory of its inflated size
//                    ("MB held", with the joined compressed data): the most a
//                    libdeflate road saves is zlib's time less this. Both
//                    give "inflate ms", the time of the inflation alone
//                    (not the joining, the checks nor the allocation)
//   road/...         file bytes to the glass in turn (RowsToInks), the rows
//                    from libpng or libspng: the road on a one-core Pi Zero
//   road/show        epaper_show's picture_glass, rows inflated on a second core
#include <benchmark/benchmark.h>
#include <libdeflate.h>
#include <spng.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>

#include "picture_file.h"
#include "picture_to_inks.h"
#include "png_file.h"
#include "png_kinds.h"

namespace {

using png_bench::PictureSize;
using png_bench::PngKind;

// Rows that spng_rows gathers before handing them on. For a picture 4000 pixels wide the block
// takes 4 * 4000 * 16 = 256,000 bytes.
constexpr int kBlockRows = 16;

// Call it after the timing loop, since it multiplies by the iterations done; kIsRate then divides
// by the elapsed time. Ten passes over 12 megapixels in 2 s give 60.
void count_pixels(benchmark::State& state, const PictureSize& size) {
    state.counters["Mpixel/s"] = benchmark::Counter(
        static_cast<double>(size.width) * size.height * state.iterations() / 1e6, benchmark::Counter::kIsRate);
}

// Throws the rows away, so that only decoding is measured. Touching one byte of each block keeps
// the compiler from treating the output as unused.
class DroppedRows : public epd_pictures::PngRowSink {
  public:
    void begin(int, int) override {}
    void rows(int, int count, const std::uint8_t* rgba) override { benchmark::DoNotOptimize(rgba[count - 1]); }
};

// Feeds decoded rows straight into the conversion to inks, with default settings. The converter
// needs the picture's size and so is made in begin(); finish() therefore needs a begin() before
// it, as road_ is null until then.
class InksRows : public epd_pictures::PngRowSink {
  public:
    void begin(int width, int height) override {
        road_ = std::make_unique<epd_pictures::RowsToInks>(width, height, settings_);
    }
    void rows(int first, int count, const std::uint8_t* rgba) override { road_->add_rows(first, count, rgba); }
    epd_pictures::InkPicture finish() { return road_->finish(); }

  private:
    epd_pictures::ShowSettings settings_;
    std::unique_ptr<epd_pictures::RowsToInks> road_;
};

// Owns one libspng context and frees it on every return path of spng_rows. Copying is deleted
// because two owners would free the same context.
struct SpngContext {
    spng_ctx* ctx = spng_ctx_new(0);
    SpngContext() = default;
    SpngContext(const SpngContext&) = delete;
    SpngContext& operator=(const SpngContext&) = delete;
    ~SpngContext() { spng_ctx_free(ctx); }
};

// libspng's rows of `file` to `sink` as read_png_rows hands them; false with
// libspng's reason in `error`.
bool spng_rows(const std::vector<std::uint8_t>& file, epd_pictures::PngRowSink& sink, std::string& error) {
    SpngContext spng;
    const auto fail = [&](int code) {
        error = spng_strerror(code);
        return false;
    };
    // Each step runs only if the ones before returned 0, so `code` keeps the first failure and a
    // single check after the header covers them all.
    int code = spng_set_png_buffer(spng.ctx, file.data(), file.size());
    if (code == 0) code = spng_set_image_limits(spng.ctx, epd_pictures::kMaxPictureSide, epd_pictures::kMaxPictureSide);
    // Caps a single chunk, and the chunks kept in memory together, at 8,000,000 bytes each. The
    // limits have to be set before the header is read, as that is where decoding starts.
    if (code == 0) code = spng_set_chunk_limits(spng.ctx, 8u * 1000 * 1000, 8u * 1000 * 1000);
    spng_ihdr ihdr{};
    if (code == 0) code = spng_get_ihdr(spng.ctx, &ihdr);
    if (code != 0) return fail(code);
    // PNG itself allows no side above 2^31 - 1, so the header's unsigned values fit an int.
    const int width = static_cast<int>(ihdr.width);
    const int height = static_cast<int>(ihdr.height);
    // Widened before multiplying, so that the sizes computed from it are not worked out in 32 bits
    // where size_t is wider.
    const std::size_t row_bytes = 4 * std::size_t{ihdr.width};
    sink.begin(width, height);
    // Interlaced passes scatter pixels over the whole height, so no block of rows is complete
    // until late in the decoding. The picture is decoded into memory at once and moved to the sink
    // through whole() instead of rows().
    if (ihdr.interlace_method != 0) {
        epd_pictures::RgbaPicture picture{width, height, std::vector<std::uint8_t>(row_bytes * ihdr.height)};
        code = spng_decode_image(spng.ctx, picture.rgba.data(), picture.rgba.size(), SPNG_FMT_RGBA8, SPNG_DECODE_TRNS);
        if (code != 0) return fail(code);
        sink.whole(std::move(picture));
        return true;
    }
    // With the progressive flag and no buffer this call only prepares the decoder; the pixels come
    // from spng_decode_row below. SPNG_DECODE_TRNS applies the file's tRNS transparency to the
    // alpha channel.
    code = spng_decode_image(spng.ctx, nullptr, 0, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS | SPNG_DECODE_PROGRESSIVE);
    if (code != 0) return fail(code);
    std::vector<std::uint8_t> block(row_bytes * kBlockRows);
    // The last block may be shorter: with a height of 100 the blocks start at 0, 16, ... 96, and
    // the last holds 100 - 96 = 4 rows.
    for (int y = 0; y < height; y += kBlockRows) {
        const int count = std::min(kBlockRows, height - y);
        for (int i = 0; i < count; ++i) {
            code = spng_decode_row(spng.ctx, block.data() + row_bytes * i, row_bytes);
            // libspng reports the end of the image as SPNG_EOI together with the last row, so that
            // code is a success there and a failure on any earlier row.
            if (code != 0 && !(code == SPNG_EOI && y + i == height - 1)) return fail(code);
        }
        sink.rows(y, count, block.data());
    }
    return true;
}

// Keeps all rows as one RGBA picture, so that libspng's output can be compared with read_png's.
// Blocks are placed by their first row, so rows() relies on begin() having sized the buffer.
class WholeRows : public epd_pictures::PngRowSink {
  public:
    void begin(int width, int height) override {
        picture = {width, height, std::vector<std::uint8_t>(4 * std::size_t(width) * height)};
    }
    void rows(int first, int count, const std::uint8_t* rgba) override {
        const std::size_t row_bytes = 4 * static_cast<std::size_t>(picture.width);
        std::copy_n(rgba, row_bytes * count, picture.rgba.data() + row_bytes * first);
    }
    epd_pictures::RgbaPicture picture;
};

// The bytes of libspng's picture unlike read_png's (-1: not decoded).
double bytes_unlike_libpng(const std::vector<std::uint8_t>& file) {
    epd_pictures::RgbaPicture expected;
    WholeRows got;
    std::string error;
    if (!epd_pictures::read_png(file, expected) || !spng_rows(file, got, error)) return -1;
    // The loop below indexes both buffers with one counter, so their sizes have to agree first.
    if (got.picture.rgba.size() != expected.rgba.size()) return -1;
    double unlike = 0;
    for (std::size_t i = 0; i < expected.rgba.size(); ++i) unlike += got.picture.rgba[i] != expected.rgba[i];
    return unlike;
}

// This and deflate_crc32 give both libraries' checksums one signature, so that image_data can
// check the chunks with the CRC-32 of the library being measured. A PNG chunk's length stays below
// 2^31 and so fits zlib's uInt.
std::uint32_t zlib_crc32(std::uint32_t crc, const std::uint8_t* bytes, std::size_t length) {
    return static_cast<std::uint32_t>(crc32(crc, bytes, static_cast<uInt>(length)));
}
std::uint32_t deflate_crc32(std::uint32_t crc, const std::uint8_t* bytes, std::size_t length) {
    return libdeflate_crc32(crc, bytes, length);
}

// InTurn keeps inflating and row handling on the calling thread, which makes the figure comparable
// with libspng's single-threaded one.
void decode_libpng(benchmark::State& state, const PngKind& kind, const PictureSize& size) {
    const auto& file = png_bench::png_of(kind, size);
    for (auto _ : state) {
        DroppedRows rows;
        std::string error;
        if (!epd_pictures::read_png_rows(file, rows, &error, {}, epd_pictures::RowDecoding::InTurn))
            state.SkipWithError(error.c_str());
    }
    state.counters["file MB"] = static_cast<double>(file.size()) / 1e6;
    count_pixels(state, size);
}

void decode_libspng(benchmark::State& state, const PngKind& kind, const PictureSize& size) {
    const auto& file = png_bench::png_of(kind, size);
    // Worked out before the loop and so not timed. 0 means that both decoders gave the same bytes,
    // -1 that there was nothing to compare.
    state.counters["differ"] = bytes_unlike_libpng(file);
    for (auto _ : state) {
        DroppedRows rows;
        std::string error;
        if (!spng_rows(file, rows, error)) state.SkipWithError(error.c_str());
    }
    count_pixels(state, size);
}

void inflate_zlib(benchmark::State& state, const PngKind& kind, const PictureSize& size) {
    const auto& file = png_bench::png_of(kind, size);
    // Overwritten again and again, so the inflated data stays in a small piece of memory, unlike
    // in inflate_libdeflate, which needs room for all of it.
    std::vector<std::uint8_t> out(64 * 1024);
    std::chrono::duration<double, std::milli> inflating{};
    for (auto _ : state) {
        // Joining and checking the chunks is part of the benchmark's own time but lies outside
        // `inflating`. The vector is not const because next_in takes a plain pointer.
        std::vector<std::uint8_t> data = png_bench::image_data(file, zlib_crc32);
        // The zeroed structure matters: null allocator fields make zlib use its own defaults, and
        // inflateInit reads them.
        z_stream stream{};
        inflateInit(&stream);
        stream.next_in = data.data();
        stream.avail_in = static_cast<uInt>(data.size());
        std::size_t inflated = 0;
        int code = Z_OK;
        const auto start = std::chrono::steady_clock::now();
        // Each round offers the whole buffer again and adds what was filled: a stream of 150,000
        // bytes counts 65,536 + 65,536 + 18,928. The loop leaves on Z_STREAM_END or on an error,
        // which includes input that runs out too early, as inflate then reports that it made no
        // progress.
        while (code == Z_OK) {
            stream.next_out = out.data();
            stream.avail_out = static_cast<uInt>(out.size());
            code = inflate(&stream, Z_NO_FLUSH);
            inflated += out.size() - stream.avail_out;
        }
        inflating += std::chrono::steady_clock::now() - start;
        inflateEnd(&stream);
        // Asks for both the proper end of the stream and the expected length, so a stream that
        // ends early with too few rows is not reported as a time.
        if (code != Z_STREAM_END || inflated != png_bench::inflated_size(file)) state.SkipWithError("not inflated");
        benchmark::DoNotOptimize(out.data());
    }
    // The mean per pass of the inner clock, to be read beside the benchmark's own time, which also
    // holds the joining and the checks.
    state.counters["inflate ms"] = inflating.count() / static_cast<double>(state.iterations());
    count_pixels(state, size);
}

void inflate_libdeflate(benchmark::State& state, const PngKind& kind, const PictureSize& size) {
    const auto& file = png_bench::png_of(kind, size);
    const std::size_t inflated_size = png_bench::inflated_size(file);
    // Made once and reused for all passes, so its allocation is in no measured time.
    libdeflate_decompressor* decompressor = libdeflate_alloc_decompressor();
    std::size_t compressed = 0;
    std::chrono::duration<double, std::milli> inflating{};
    for (auto _ : state) {
        const std::vector<std::uint8_t> data = png_bench::image_data(file, deflate_crc32);
        compressed = data.size();
        // libdeflate has no streaming interface: the output must have room for everything before
        // the call. Allocating and zeroing it counts in the benchmark's time but not in "inflate
        // ms".
        std::vector<std::uint8_t> out(inflated_size);
        std::size_t got = 0;
        const auto start = std::chrono::steady_clock::now();
        const libdeflate_result result =
            libdeflate_zlib_decompress(decompressor, data.data(), data.size(), out.data(), out.size(), &got);
        inflating += std::chrono::steady_clock::now() - start;
        // Because `got` is passed, libdeflate also reports success when the output is shorter than
        // the buffer, so the length needs its own check.
        if (result != LIBDEFLATE_SUCCESS || got != inflated_size) state.SkipWithError("not inflated");
        benchmark::DoNotOptimize(out.data());
    }
    libdeflate_free_decompressor(decompressor);
    // Both buffers exist at the same time. A 4000 x 3000 picture in 8-bit RGB inflates to 3000 *
    // (1 + 12,000) = 36,003,000 bytes, a filter byte leading each row; with 20 MB of compressed
    // data the counter shows about 56.
    state.counters["MB held"] = static_cast<double>(inflated_size + compressed) / 1e6;
    state.counters["inflate ms"] = inflating.count() / static_cast<double>(state.iterations());
    count_pixels(state, size);
}

void road_libpng(benchmark::State& state, const PngKind& kind, const PictureSize& size) {
    const auto& file = png_bench::png_of(kind, size);
    for (auto _ : state) {
        InksRows rows;
        std::string error;
        if (!epd_pictures::read_png_rows(file, rows, &error, {}, epd_pictures::RowDecoding::InTurn))
            state.SkipWithError(error.c_str());
        // finish() belongs inside the loop, since the conversion is complete only once it has run.
        benchmark::DoNotOptimize(rows.finish().inks.data());
    }
    count_pixels(state, size);
}

// The same sink as in road_libpng, so the difference between the two is down to where the rows
// come from.
void road_libspng(benchmark::State& state, const PngKind& kind, const PictureSize& size) {
    const auto& file = png_bench::png_of(kind, size);
    for (auto _ : state) {
        InksRows rows;
        std::string error;
        if (!spng_rows(file, rows, error)) state.SkipWithError(error.c_str());
        benchmark::DoNotOptimize(rows.finish().inks.data());
    }
    count_pixels(state, size);
}

// Goes through picture_glass with default settings instead of an InksRows sink, so decoding and
// conversion are scheduled by the library and not by this benchmark.
void road_show(benchmark::State& state, const PngKind& kind, const PictureSize& size) {
    const auto& file = png_bench::png_of(kind, size);
    for (auto _ : state) {
        epd_pictures::PictureGlass shown;
        std::string error;
        if (!epd_pictures::picture_glass(file, {}, shown, error)) state.SkipWithError(error.c_str());
        benchmark::DoNotOptimize(shown.glass.inks.data());
    }
    count_pixels(state, size);
}

}  // namespace

int main(int argc, char** argv) {
    using Run = void (*)(benchmark::State&, const PngKind&, const PictureSize&);
    // Every function shares one signature, so a single table can be crossed with the sizes and
    // kinds; the name becomes the first part of the benchmark's name, handy for filtering.
    const std::pair<const char*, Run> runs[] = {
        {"decode/libpng", decode_libpng}, {"decode/libspng", decode_libspng},
        {"inflate/zlib", inflate_zlib},   {"inflate/libdeflate", inflate_libdeflate},
        {"road/libpng", road_libpng},     {"road/libspng", road_libspng},
        {"road/show", road_show},
    };
    // The lambdas run only later, in RunSpecifiedBenchmarks, and hold `size` and `kind` by
    // reference, so the lists behind every_size() and every_kind() must outlive these loops. `run`
    // is copied because the binding ends with its iteration. Real time is used since road/show
    // works on a second thread, whose CPU time the main thread's clock would miss.
    for (const PictureSize& size : png_bench::every_size())
        for (const PngKind& kind : png_bench::every_kind())
            for (const auto& [name, run] : runs)
                benchmark::RegisterBenchmark(
                    (std::string(name) + "/" + size.name + "/" + kind.name).c_str(),
                    [run = run, &kind, &size](benchmark::State& state) { run(state, kind, size); })
                    ->Unit(benchmark::kMillisecond)
                    ->UseRealTime();
    // Takes the library's own flags out of argv; whatever is left is unknown and ends the program
    // with 1 before anything is measured.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
