// A streaming reader of Value Change Dumps (IEEE 1364 section 18), as written
// by the virtual board, sigrok-cli and PulseView, GTKWave and simulators.
//
// The file is fed in pieces of any size and read once; what it holds goes to
// a VcdHandler as it comes: the declarations at $enddefinitions, then each
// timestamp (in picoseconds) and each change of a variable the handler asked
// for. Memory is bounded whatever the file's length: a word longer than
// Limits::max_word (refused as it passes the limit, so that an endless word
// ends the reading too; comments and skipped sections may hold one), more
// than Limits::max_vars variables or scopes deeper than Limits::max_depth stop
// the reading with an error, as do a NUL byte, a timestamp that goes
// backwards or beyond about 106 days, a file that is not a dump, one that ends
// inside a declaration and one whose last line has no line end. Every error
// has the number of the line it was found on. sigrok-cli 0.7 begins its
// dumps with a line "META samplerate: N"; that line is read as a comment.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace epd_replay {

// The level of a one-bit variable: x and z (any case) are Unknown.
enum class Level : std::uint8_t { Low, High, Unknown };

struct VcdVar {
    std::string id;    // the identifier code of its value changes
    std::string name;  // its reference, e.g. "SCLK" or "D0"
    int width = 1;
};

struct VcdHeader {
    std::int64_t timescale_ps = 0;  // one time unit, 1 ps .. 1 s
    std::string timescale;          // as written, e.g. "100 ps"
    std::string comments;           // the header's $comment texts, joined by newlines (at most 4 KiB)
    std::vector<VcdVar> vars;
};

class VcdHandler {
  public:
    // The declarations are read: `channels` (one entry per var, -1 at first)
    // gets the channel number (0..63) of each var the handler wants to follow.
    // An empty `error` goes on; otherwise reading stops with it.
    virtual void definitions(const VcdHeader& header, std::vector<int>& channels, std::string& error) = 0;
    // A timestamp, in ps from the dump's time 0; never earlier than the one before.
    virtual void time(std::int64_t ps) = 0;
    // A followed channel takes `level` at the current time.
    virtual void change(int channel, Level level) = 0;

  protected:
    ~VcdHandler() = default;
};

class VcdReader {
  public:
    struct Limits {
        std::size_t max_word = 256;    // identifiers, references, numbers, keywords
        std::size_t max_vars = 16384;  // $var declarations
        int max_depth = 256;           // nested $scope
    };

    explicit VcdReader(VcdHandler& handler) : VcdReader(handler, Limits{}) {}
    VcdReader(VcdHandler& handler, Limits limits) : handler_(handler), limits_(limits) {}

    // The next piece of the file; false once reading has stopped on an error.
    bool feed(std::string_view bytes);
    // The end of the file; false if it ends where a dump cannot (or an error came before).
    bool finish();

    bool failed() const { return !error_.empty(); }
    const std::string& error() const { return error_; }
    // The line of the error (from 1).
    std::int64_t error_line() const { return error_line_; }
    // Lines read so far (the line the reader is in, from 1).
    std::int64_t line() const { return line_; }
    bool definitions_done() const { return state_ == State::Body; }
    // The last timestamp, in ps (-1 before the first).
    std::int64_t last_time_ps() const { return time_ps_; }
    const VcdHeader& header() const { return header_; }

  private:
    enum class State { Header, Body };
    // What the words being read belong to.
    enum class Section {
        None,     // between sections and changes
        Skip,     // $comment, $date, $version, unknown sections: to their $end
        Comment,  // a header $comment, kept
        Timescale,
        Scope,
        Upscope,
        Var,
        Definitions,  // $enddefinitions
    };

    void word(std::string_view w);
    void header_word(std::string_view w);
    void body_word(std::string_view w);
    void section_end();
    void fail(std::string reason);
    void value(char level, std::string_view id);
    void set_time(std::string_view digits);
    // Whether a word over Limits::max_word may stand here (in a section that is skipped).
    bool long_words_allowed() const;
    std::string too_long() const;
    // A word quoted in an error: printable ASCII, at most 40 characters.
    static std::string quoted(std::string_view word);

    VcdHandler& handler_;
    Limits limits_;
    State state_ = State::Header;
    Section section_ = Section::None;
    std::string section_name_;        // the keyword of the open section, for errors
    std::vector<std::string> words_;  // the words of the open section
    std::string word_;                // a word cut by the end of a piece
    bool word_too_long_ = false;
    std::size_t word_length_ = 0;
    std::string error_;
    std::int64_t error_line_ = 0;
    std::int64_t line_ = 1;
    std::int64_t word_line_ = 1;  // where the current word began
    bool any_byte_ = false;
    char last_byte_ = '\n';
    int depth_ = 0;
    bool meta_line_ = false;  // sigrok-cli 0.7 writes "META samplerate: N" as the first line

    VcdHeader header_;
    bool in_dump_block_ = false;  // $dumpvars, $dumpall, $dumpon, $dumpoff
    bool skipping_ = false;       // a body $comment or unknown section
    char pending_vector_ = 0;     // a b/r/s value read, its identifier next; the level it gives
    bool pending_real_ = false;   // ... of a real or string value, which no channel takes
    std::int64_t time_ps_ = -1;
    std::int64_t time_units_ = -1;

    // Followed identifiers and their channels (few: a linear search beats a hash).
    struct Followed {
        std::string id;
        int channel;
    };
    std::vector<Followed> followed_;
    std::unordered_set<std::string> declared_;
};

}  // namespace epd_replay
