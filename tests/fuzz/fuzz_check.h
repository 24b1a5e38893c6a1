// The checks of the fuzz targets: a failed one is reported the way the
// sanitizers report theirs (to the report descriptor, which stays open when
// the fuzzer closes the programs' own output) and aborts, so that the fuzzer
// keeps the input as a crash.
#pragma once

#include <sanitizer/common_interface_defs.h>

#include <cstdlib>
#include <string>

namespace fuzz_check {

[[noreturn]] inline void fail(const char* target, const char* what) {
    const std::string text = std::string(target) + ": " + what;
    __sanitizer_report_error_summary(text.c_str());
    std::abort();
}

inline void require(bool condition, const char* target, const char* what) {
    if (!condition) [[unlikely]]
        fail(target, what);
}

}  // namespace fuzz_check
