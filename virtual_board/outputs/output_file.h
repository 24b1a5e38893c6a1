// A file the board writes as a run goes (wire.log, the call record, the VCD):
// text appended through a buffer, every write, flush and close checked.
//
// The first failure is said once on stderr ("virtual board: PATH: No space
// left on device") and kept; the file is then cut back to its last whole line
// and nothing more goes into it, so it never ends in the middle of a line.
// An open file is registered for the abrupt end (abrupt_end.h): a signal that
// ends the process at once still finds its buffered whole lines written.
// Only the process that opened a file writes it: a forked child's copy, with
// the same descriptor, writes nothing at all, so its exit or its signal
// neither repeats the buffered lines nor cuts the file.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "outputs/abrupt_end.h"

namespace vboard::detail {

class OutputFile {
  public:
    // With `says_failures` false the first failure is only kept (error()),
    // for a caller that reports it in its own words.
    explicit OutputFile(std::size_t buffer_bytes = 8192, bool says_failures = true)
        : capacity_(buffer_bytes), says_failures_(says_failures) {}
    ~OutputFile() { close(); }
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    OutputFile(OutputFile&& other) noexcept { *this = std::move(other); }
    OutputFile& operator=(OutputFile&& other) noexcept;

    // Creates or empties `path`, opened without blocking; false (and said on
    // stderr) if it cannot. Only a regular file or /dev/null is written
    // ("a FIFO, not a regular file" otherwise); a regular file is held with
    // an exclusive flock while open, and one that another run (or another
    // OutputFile) holds is left untouched ("another run writes it").
    bool open(const std::string& path);
    bool is_open() const { return fd_ >= 0; }
    // Appends `text`; dropped once the file has failed.
    void append(std::string_view text) {
        if (fd_ < 0 || failed()) return;
        const FileSection section;
        if (buffer_.size() + text.size() > capacity_) {
            write_out(text);
            return;
        }
        buffer_.append(text);
    }
    // Writes the buffer to the file.
    void flush() {
        const FileSection section;
        write_out({});
    }
    // Flushes and closes; a later open starts afresh. The failure stays
    // readable until then.
    void close();

    bool failed() const { return !error_.empty(); }
    // The system's reason for the first failure ("File too large"); empty if none.
    const std::string& error() const { return error_; }
    const std::string& path() const { return path_; }

    // Writes the buffer's whole lines to the file, from a signal handler
    // outside any FileSection (async-signal-safe, errno kept). A write that
    // fails is undone, so that the file still ends with a whole line, and
    // left for the next flush to fail and say.
    void save_whole_lines() noexcept;

  private:
    // Writes the buffer, then `more`, to the file.
    void write_out(std::string_view more);
    bool write_all(std::string_view bytes);
    void fail(int error_number);
    void fail(const std::string& reason);

    std::size_t capacity_ = 8192;
    bool says_failures_ = true;
    // The file is this process's own (see above).
    bool ours() const;

    int fd_ = -1;
    pid_t owner_ = 0;  // the process that opened it
    std::string path_;
    std::string buffer_;
    std::string error_;
    off_t line_end_ = 0;  // the end of the last whole line in the file
    off_t size_ = 0;      // what has been written to the file
};

}  // namespace vboard::detail
