/*
 * Puts each call it is given in memory, on its own line of a file, in both or in neither, as
 * start() was told.
 */
#include "board/call_record.h"

namespace vboard::detail {

bool CallRecord::start(bool keep, const std::string& path) {
    keep_ = keep;
    calls_.clear();
    out_ = OutputFile();
    return path.empty() || out_.open(path);
}

void CallRecord::add(const char* call) {
    if (keep_) calls_.emplace_back(call);
    if (out_.is_open()) {
        out_.append(call);
        out_.append("\n");
    }
}

void CallRecord::close() { out_.close(); }

}  // namespace vboard::detail
