/*
 * Reads back the files a finished program run left under `EPD_RUNS_DIR`, so that tests can compare
 * them. `load_run` fills a record once per name and keeps it for the life of the process. The
 * record's methods then work on its `wire_log`: `refresh_field` picks one word from each refresh
 * line, and `glass_after` uses the PNG names found that way to open the pictures.
 */
#include "run_record.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <sstream>

#include "outputs/glass_png.h"
#include "test_files.h"

namespace {

using epd_test::read_file;
using epd_test::split_lines;

std::vector<std::string> refresh_field(const std::vector<std::string>& log, int field) {
    std::vector<std::string> out;
    for (const auto& line : log) {
        if (line.rfind("refresh ", 0) != 0) continue;
        std::istringstream words(line);
        std::string word;
        // Word 0 is "refresh" itself, so field 2 takes three reads and leaves the PNG name in
        // `word`.
        for (int i = 0; i <= field; ++i) words >> word;
        out.push_back(word);
    }
    return out;
}

std::string run_dir(const std::string& name) { return std::string(EPD_RUNS_DIR) + "/" + name; }

}  // namespace

std::vector<std::string> RunRecord::refresh_controls() const { return refresh_field(wire_log, 1); }
std::vector<std::string> RunRecord::refresh_pngs() const { return refresh_field(wire_log, 2); }

vboard::Glass RunRecord::glass_after(std::size_t index) const {
    vboard::Glass glass{};
    const auto pngs = refresh_pngs();
    if (index >= pngs.size()) {
        // The index is checked first because `pngs[index]` has no bounds check; the failure is
        // non-fatal, so the caller goes on with a value-initialised glass.
        ADD_FAILURE() << name << ": no refresh number " << index + 1;
        return glass;
    }
    EXPECT_TRUE(vboard::read_glass_png(run_dir(name) + "/out/" + pngs[index], glass)) << pngs[index];
    return glass;
}

const RunRecord& load_run(const std::string& name) {
    static std::map<std::string, std::unique_ptr<RunRecord>> cache;
    auto& slot = cache[name];
    if (!slot) {
        slot = std::make_unique<RunRecord>();
        slot->name = name;
        const std::string dir = run_dir(name);
        const std::string exit_code = read_file(dir + "/exit_code");
        if (exit_code.empty()) {
            ADD_FAILURE() << "run " << name << " left nothing in " << dir;
            return *slot;
        }
        slot->exit_code = std::stoi(exit_code);
        slot->milliseconds = std::stoll(read_file(dir + "/milliseconds"));
        slot->stdout_text = read_file(dir + "/stdout");
        slot->stderr_text = read_file(dir + "/stderr");
        slot->wire_log = split_lines(read_file(dir + "/out/wire.log"));
    }
    return *slot;
}
