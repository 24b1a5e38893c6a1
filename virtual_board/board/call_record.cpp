#include "board/call_record.h"

namespace vboard::detail {

bool CallRecord::start(bool keep, const std::string& path) {
    keep_ = keep;
    calls_.clear();
    if (out_.is_open()) out_.close();
    out_.clear();
    if (path.empty()) return true;
    out_.open(path, std::ios::out | std::ios::trunc);
    return static_cast<bool>(out_);
}

void CallRecord::add(const char* call) {
    if (keep_) calls_.emplace_back(call);
    if (out_.is_open()) out_ << call << '\n';
}

void CallRecord::close() {
    if (out_.is_open()) out_.close();
}

}  // namespace vboard::detail
