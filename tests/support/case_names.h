// Names and printers for parameterised test cases, so that a case's test name
// and the "GetParam() = ..." of its failures say what the case is, never the
// bytes of its object.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>

namespace epd_test {

// "0xF7": a byte as wire.log and the controller's tables write it.
inline std::string hex_byte(std::uint8_t byte) {
    char text[5];
    std::snprintf(text, sizeof text, "0x%02X", static_cast<unsigned>(byte));
    return text;
}

// The name of a byte-valued case: "0xF7". (CTest would replace an all-digit
// name such as "91" by the printed value, taking it for the case's index.)
inline std::string byte_case_name(const testing::TestParamInfo<std::uint8_t>& info) { return hex_byte(info.param); }

// The name of a case that is a C string ("lgpio").
inline std::string string_case_name(const testing::TestParamInfo<const char*>& info) { return info.param; }

}  // namespace epd_test
