// Every front-door call with its arguments, kept in memory and/or written to
// a file one a line, when the run asks for it.
#pragma once

#include <fstream>
#include <string>
#include <vector>

namespace vboard::detail {

class CallRecord {
  public:
    // A new record: kept in memory with `keep`, written to `path` unless empty.
    // False if the file cannot be written.
    bool start(bool keep, const std::string& path);
    bool recording() const { return keep_ || out_.is_open(); }
    void add(const char* call);
    void close();

    const std::vector<std::string>& calls() const { return calls_; }

  private:
    bool keep_ = false;
    std::vector<std::string> calls_;
    std::ofstream out_;
};

}  // namespace vboard::detail
