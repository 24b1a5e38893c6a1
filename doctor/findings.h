// What the doctor's checks find and hand on to the later ones, and the
// helpers that every check's result is made with.
#pragma once

#include <cstring>
#include <optional>
#include <string>

#include <epaper/epaper.hpp>

#include "report.h"

namespace epd_doctor {

struct UserInfo {
    std::string name;
    std::string groups;  // "pi, gpio, spi"
    bool root = false;
    bool in_gpio = false;
    bool in_spi = false;
};

struct Findings {
    bool chip_ok = false;
    bool lines_ok = false;
    bool spi_ok = false;
    bool panel_ok = false;
    int chip = -1;
    int chip_fd = -1;
    bool pi5 = false;
    std::optional<epaper::Panel> panel;  // opened by the panel check; closed at the end
    enum class Busy { Unknown, Low, Floating, HeldHigh } busy = Busy::Unknown;
    UserInfo user;
};

// A stop asked for during a check: its result is not given.
struct Interrupted {};

inline std::string errno_text(int error) {
    return std::string(std::strerror(error)) + " (" + strerrorname_np(error) + ")";
}

inline CheckResult result(const char* name, Status status, std::string saw, std::string advice = {}) {
    return {name, status, std::move(saw), std::move(advice)};
}

inline CheckResult skipped(const char* name, const std::string& because) {
    return {name, Status::Skipped, "skipped (" + because + ")", {}};
}

}  // namespace epd_doctor
