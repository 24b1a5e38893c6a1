// Every front-door call with its arguments, kept in memory and/or written to
// a file one a line, when the run asks for it.
#pragma once

#include <string>
#include <vector>

#include "outputs/output_file.h"

namespace vboard::detail {

class CallRecord {
  public:
    // A new record: kept in memory with `keep`, written to `path` unless empty.
    // False (said on stderr) if the file cannot be written.
    bool start(bool keep, const std::string& path);
    bool recording() const { return keep_ || out_.is_open(); }
    void add(const char* call);
    void close();
    // The file's path and its first failure, if any.
    const OutputFile& file() const { return out_; }

    const std::vector<std::string>& calls() const { return calls_; }

  private:
    bool keep_ = false;
    std::vector<std::string> calls_;
    OutputFile out_;
};

}  // namespace vboard::detail
