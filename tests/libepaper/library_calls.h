// What the library's tests share: the board's wire as wire.log lines, and
// the kind of the Error a call throws.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <epaper/epaper.hpp>

#include "virtual_board.h"

namespace libepaper_test {

inline std::vector<std::string> wire_lines() {
    std::vector<std::string> lines;
    for (const auto& event : vboard::events()) lines.push_back(vboard::log_line(event));
    return lines;
}

// The kind of the Error `call` throws; a call that throws none fails the test.
template <typename Call>
epaper::ErrorKind kind_of(Call&& call) {
    try {
        call();
    } catch (const epaper::Error& error) {
        return error.kind();
    }
    ADD_FAILURE() << "no error";
    return epaper::ErrorKind::LinkSetup;
}

}  // namespace libepaper_test
