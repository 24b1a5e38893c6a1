// epaperd on the virtual board as a child process of a test, listening on
// 127.0.0.1 at a free port, with a client of the same HTTP library.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "program_process.h"

namespace epaperd_test {

// The longest a test waits for anything: many refreshes' worth of the
// build's busy limit, so only a daemon that never gets there fails.
inline constexpr std::chrono::milliseconds kPatience{30 * EPD_BUSY_TIMEOUT_MS < 60000 ? 60000 : 30 * EPD_BUSY_TIMEOUT_MS};

// A colour refresh that lasts long enough to be caught under way and stays
// well within the busy limit: EPD_VIRTUAL_TIMING=panel with this full duration.
inline constexpr int kSlowRefreshMs = EPD_BUSY_TIMEOUT_MS / 2 < 1000 ? EPD_BUSY_TIMEOUT_MS / 2 : 1000;
std::vector<std::string> slow_panel_env();

struct Daemon {
    std::string dir;  // the run's own: out/ (the board's), state/, daemon.log
    pid_t pid = -1;
    int port = 0;

    std::string out_dir() const { return dir + "out"; }
    std::string state_dir() const { return dir + "state"; }
    std::string log_path() const { return dir + "daemon.log"; }
    std::string log() const;
    std::unique_ptr<httplib::Client> client(const std::string& token = "") const;

    // The end of the run: SIGTERM (or `signal`), then its status.
    epd_test::ProgramEnd stop(int signal = 15);
    ~Daemon();
};

// Starts epaperd in `dir` (made fresh unless `keep`) with
// `--listen 127.0.0.1:0 --state DIR/state` before `args` and `env` over the
// test's; waits for its first log line, the address. A run that ends before
// it has port 0 (its status in `ended`).
std::unique_ptr<Daemon> start_daemon(const std::string& name, const std::vector<std::string>& args = {},
                                     const std::vector<std::string>& env = {}, bool keep = false,
                                     epd_test::ProgramEnd* ended = nullptr);

// Waits, checking every few milliseconds, until `ready` or kPatience.
inline bool exited_with(const epd_test::ProgramEnd& end, int code) { return end.exited && end.code == code; }

bool eventually(const std::function<bool()>& ready);

// GET /api/jobs/ID's JSON (null when it does not answer 200).
nlohmann::json job(httplib::Client& client, std::uint64_t id);
// Waits until job `id` is in a final state (shown, superseded, failed); returns its JSON.
nlohmann::json final_job(httplib::Client& client, std::uint64_t id);

// A socket connected to 127.0.0.1:port, -1 when it does not connect.
int connect_to(int port);
// What the server answers to `request` sent whole on a connection of its
// own, up to the end of the answer's headers and what came with them or
// until it closes (a body it did not wait for is not sent).
std::string answer_to_head(int port, const std::string& request);

std::vector<std::uint8_t> bytes_of(const std::string& text);
std::string file_text(const std::string& path);

// The pixels of a PNG (RGBA), empty when it does not decode.
std::vector<std::uint8_t> png_pixels(const std::string& png, int* width = nullptr, int* height = nullptr);

// epaper_show --preview of `picture` with `args`: the PNG's bytes (empty
// when it fails), and what it said on standard error into `said`.
std::string show_preview(const std::string& picture_path, const std::vector<std::string>& args,
                         std::string* said = nullptr);

// The pictures the tests send: a photo (PNG, JPEG) and a chart, written once into the test's tmp folder.
struct TestPictures {
    std::string photo_png, photo_jpeg, chart_png, bw_png;
};
const TestPictures& test_pictures();

}  // namespace epaperd_test
