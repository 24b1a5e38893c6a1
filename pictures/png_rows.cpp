// read_png_rows (png_file.h): a PNG's rows handed over as they are inflated,
// on a second thread or in turn.
#include <sched.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

#include "png_file.h"
#include "picture_limits.h"
#include "png_reading.h"

namespace epd_pictures {

namespace {

using namespace png_reading;

// The rows between the decoding thread and the sink's: a ring of kRingRows
// rows, filled kBlockRows at a time. The decoder writes a block only into
// rows the sink is done with, and publishes it whole.
class RowRing {
public:
    static constexpr png_uint_32 kBlockRows = 16;
    static constexpr png_uint_32 kRingRows = 4 * kBlockRows;

    explicit RowRing(const Header& header)
        : row_bytes_(static_cast<std::size_t>(header.channels) * header.width), rows_(row_bytes_ * kRingRows) {}

    std::uint8_t* row(png_uint_32 y) { return rows_.data() + row_bytes_ * (y % kRingRows); }

    // Decoder: waits until rows y .. y + kBlockRows - 1 are free; false when
    // the sink gave up.
    bool wait_for_room(png_uint_32 y) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return cancelled_ || y + kBlockRows <= released_ + kRingRows; });
        return !cancelled_;
    }
    // Decoder: rows before `end` are whole.
    void publish(png_uint_32 end) { set(published_, end); }
    // Decoder: no more rows come.
    void finish() { set(finished_, true); }
    // Sink: the rows published, once there are more than `next` or the
    // decoder finished.
    png_uint_32 wait_for_rows(png_uint_32 next) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return finished_ || published_ > next; });
        return published_;
    }
    // Sink: rows before `end` may be written again.
    void release(png_uint_32 end) { set(released_, end); }
    void cancel() { set(cancelled_, true); }

private:
    // One of the ring's marks set under the lock, and the other side told.
    template <typename T>
    void set(T& mark, T value) {
        {
            const std::lock_guard lock(mutex_);
            mark = value;
        }
        changed_.notify_all();
    }

    std::size_t row_bytes_;
    std::vector<std::uint8_t> rows_;
    std::mutex mutex_;
    std::condition_variable changed_;
    png_uint_32 published_ = 0;
    png_uint_32 released_ = 0;
    bool finished_ = false;
    bool cancelled_ = false;
};

// Rows first .. end - 1 into the ring, after read_header; with `last`, the
// rest of the file (its end chunks) read and checked too, as far as libpng
// may read after the rows.
bool decode_rows(png_structp png, RowRing* ring, png_uint_32 first, png_uint_32 end, bool last) {
    // Read again after libpng's longjmp: a register copy may not survive it.
    const volatile bool with_end = last;
    if (setjmp(png_jmpbuf(png))) return with_end && rows_stand(png);
    for (png_uint_32 y = first; y < end; ++y) png_read_row(png, ring->row(y), nullptr);
    if (with_end) png_read_end(png, nullptr);
    return true;
}

// Every row into the ring, a block at a time; run on the decoding thread.
bool decode_into(png_structp png, const Header& header, RowRing& ring) {
    for (png_uint_32 y = 0; y < header.height; y += RowRing::kBlockRows) {
        const png_uint_32 end = std::min(y + RowRing::kBlockRows, header.height);
        if (!ring.wait_for_room(y) || !decode_rows(png, &ring, y, end, end == header.height)) return false;
        ring.publish(end);
    }
    return true;
}

// Rows next .. ready - 1 of the ring to the sink, RGB rows given their
// alpha first (in `rgba`, room for the ring's rows).
void hand_rows(RowRing& ring, const Header& header, PngRowSink& sink, png_uint_32 next, png_uint_32 ready,
               std::vector<std::uint8_t>& rgba) {
    while (next < ready) {
        const png_uint_32 count = std::min(ready - next, RowRing::kRingRows - next % RowRing::kRingRows);
        const std::uint8_t* rows = ring.row(next);
        if (header.channels == 3) {
            add_alpha(rows, std::size_t{header.width} * count, rgba.data());
            rows = rgba.data();
        }
        sink.rows(static_cast<int>(next), static_cast<int>(count), rows);
        next += count;
    }
}

std::vector<std::uint8_t> alpha_room(const Header& header) {
    return std::vector<std::uint8_t>(header.channels == 3 ? 4 * std::size_t{header.width} * RowRing::kRingRows : 0);
}

// The sink's side: each block of rows as the decoder publishes it.
void hand_over(RowRing& ring, const Header& header, PngRowSink& sink) {
    std::vector<std::uint8_t> rgba = alpha_room(header);
    for (png_uint_32 next = 0; next < header.height;) {
        const png_uint_32 ready = ring.wait_for_rows(next);
        if (ready <= next) return;  // the decoder failed
        hand_rows(ring, header, sink, next, ready, rgba);
        next = ready;
        ring.release(next);
    }
}

// One thread: each block inflated, then handed to the sink, in turn.
bool decode_in_turn(png_structp png, const Header& header, RowRing& ring, PngRowSink& sink) {
    std::vector<std::uint8_t> rgba = alpha_room(header);
    for (png_uint_32 y = 0; y < header.height; y += RowRing::kBlockRows) {
        const png_uint_32 end = std::min(y + RowRing::kBlockRows, header.height);
        if (!decode_rows(png, &ring, y, end, end == header.height)) return false;
        hand_rows(ring, header, sink, y, end, rgba);
    }
    return true;
}

// Whether the process may run on more than one core (a Pi Zero has one).
bool second_core_to_be_had() {
    cpu_set_t cores;
    CPU_ZERO(&cores);
    return sched_getaffinity(0, sizeof cores, &cores) == 0 && CPU_COUNT(&cores) > 1;
}

bool read_rows_from(PngCall& call, PngRowSink& sink, std::string* error, const PngLimits& limits,
                    RowDecoding decoding) {
    if (decoding == RowDecoding::OnASecondCore && !second_core_to_be_had()) decoding = RowDecoding::InTurn;
    ReadStructs reader;
    if (!open_reader(call, reader, error, limits)) return false;
    Header header;
    if (!read_header(reader.png, reader.info, &limits, true, &header)) {
        set_read_error(call, error);
        return false;
    }
    const int width = static_cast<int>(header.width);
    const int height = static_cast<int>(header.height);
    if (const std::uint64_t kept = 4 * std::uint64_t{header.width} * header.height;
        !header.interlaced && sink.keeps_whole(width, height) && kept > limits.memory_budget) {
        set_error(error, over_budget_reason(std::uint64_t{header.width} * header.height, kept, limits.memory_budget, ""));
        return false;
    }
    const auto whole = [&] {
        sink.begin(width, height);
        Decoded decoded;
        if (!decode_whole(reader.png, &header, &decoded)) {
            set_read_error(call, error);
            return false;
        }
        RgbaPicture picture{width, height, {}};
        if (header.channels == 3) {
            picture.rgba.resize(4 * std::size_t{header.width} * header.height);
            add_alpha(decoded.rgba.data(), std::size_t{header.width} * header.height, picture.rgba.data());
        } else {
            picture.rgba = std::move(decoded.rgba);
        }
        sink.whole(std::move(picture));
        return true;
    };
    if (header.interlaced) return whole();
    RowRing ring(header);
    if (decoding == RowDecoding::InTurn) {
        sink.begin(width, height);
        if (decode_in_turn(reader.png, header, ring, sink)) return true;
        set_read_error(call, error);
        return false;
    }
    bool decoded = false;
    std::thread decoder;
    try {
        decoder = std::thread([&] {
            decoded = decode_into(reader.png, header, ring);
            ring.finish();
        });
    } catch (const std::system_error&) {
        return whole();  // no thread to be had: the rows at the end, in one block
    }
    // The sink gets ready while the first rows are inflated.
    try {
        sink.begin(width, height);
        hand_over(ring, header, sink);
    } catch (...) {
        ring.cancel();
        decoder.join();
        throw;
    }
    decoder.join();
    if (!decoded) {
        set_read_error(call, error);
        return false;
    }
    return true;
}


}  // namespace

bool read_png_rows(std::span<const std::uint8_t> bytes, PngRowSink& sink, std::string* error,
                   const PngLimits& limits, RowDecoding decoding) {
    PngCall call;
    call.bytes = bytes;
    return read_rows_from(call, sink, error, limits, decoding);
}

bool read_png_rows(FileSource& source, PngRowSink& sink, std::string* error, const PngLimits& limits,
                   RowDecoding decoding) {
    PngCall call;
    call.source = &source;
    return read_rows_from(call, sink, error, limits, decoding);
}

bool read_png_rows(std::FILE* file, PngRowSink& sink, std::string* error, const PngLimits& limits,
                   RowDecoding decoding) {
    FileSource source(file);
    return read_png_rows(source, sink, error, limits, decoding);
}

}  // namespace epd_pictures
