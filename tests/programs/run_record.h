// What one program run on the virtual board left behind (see run_program.sh).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "virtual_board.h"

struct RunRecord {
    std::string name;
    std::string stdout_text;
    std::string stderr_text;
    int exit_code = -1;
    std::int64_t milliseconds = -1;
    std::vector<std::string> wire_log;  // lines of out/wire.log

    // The refresh lines' control bytes and PNG names, in order.
    std::vector<std::string> refresh_controls() const;
    std::vector<std::string> refresh_pngs() const;
    // The glass of refresh `index` (0-based), read back from its PNG.
    vboard::Glass glass_after(std::size_t index) const;
};

// Loads runs/<name>; fails the current test (and returns an empty record) if missing.
const RunRecord& load_run(const std::string& name);
