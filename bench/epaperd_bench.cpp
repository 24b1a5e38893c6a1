// epaperd on the virtual board at the panel's pace (EPD_VIRTUAL_TIMING=panel,
// a 15 s colour refresh): what GET /api/status takes during a refresh under
// 200 concurrent clients (p50, p99), a 12-megapixel JPEG's preview end to end
// through HTTP against epaper_show --preview of the same file, and the idle
// daemon's CPU and memory. Prints one line each; asserts nothing.
// Usage: epaperd_bench   (the build's virtual epaperd and epaper_show, named at build time)
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>

#include "show_pictures.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Reads to end of stream instead of asking for a size, which suits the /proc files, whose reported
// size is 0. A file that cannot be opened gives an empty string, so main can poll the log before
// the child has created it.
std::string read_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Forks and runs args[0] with `env` added to the inherited environment, stderr going to the file
// `err` and stdout dropped. Returns the child's pid, which the caller has to reap with waitpid.
pid_t start(const std::vector<std::string>& args, const std::vector<std::string>& env, const std::string& err) {
    // The child inherits a copy of unflushed stdout text, and its freopen would write that out a
    // second time, so the buffer is emptied before the fork.
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
        // putenv stores the pointer, not a copy. The strings in `env` live until execv, which
        // hands the new program its own copy.
        for (const auto& e : env) putenv(const_cast<char*>(e.c_str()));
        std::freopen(err.c_str(), "w", stderr);
        std::freopen("/dev/null", "w", stdout);
        std::vector<char*> argv;
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        // Reached only when execv fails. _exit leaves out the exit handlers and stream flushing
        // that belong to the parent; 127 is the shell's code for a command not found.
        _exit(127);
    }
    return pid;
}

// utime + stime of the process in clock ticks.
long cpu_ticks(pid_t pid) {
    const std::string stat = read_text("/proc/" + std::to_string(pid) + "/stat");
    // The second field is the program's name in parentheses and may itself hold spaces or a ')',
    // so the search is for the last ')'. Skipping two characters lands on field 3, which is why
    // the loop counts from 3.
    std::istringstream in(stat.substr(stat.rfind(')') + 2));
    std::string field;
    long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && in >> field; ++i) {
        if (i == 14) utime = std::stol(field);
        if (i == 15) stime = std::stol(field);
    }
    return utime + stime;
}

// Finds `key`, colon included, and reads the number behind it; stol skips the blanks before the
// number and stops at the unit. -1 when the key is absent, as it is when the process is gone and
// the file reads empty.
long status_kb(pid_t pid, const char* key) {
    const std::string status = read_text("/proc/" + std::to_string(pid) + "/status");
    const std::size_t at = status.find(key);
    return at == std::string::npos ? -1 : std::stol(status.substr(at + std::string(key).size()));
}

// Picks an actual sample, without interpolation, from a sorted copy; `values` must not be empty.
// Of 5 values, p = 0.5 gives index 2, the middle one; of 5000, p = 0.99 gives index 4950, and p =
// 1.0 gives 5000, which is cut to 4999, the maximum.
double percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, static_cast<std::size_t>(p * static_cast<double>(values.size())))];
}

double median_ms(const std::vector<double>& values) { return percentile(values, 0.5); }

}  // namespace

int main() {
    // The pid in the name keeps two runs at the same time out of each other's files.
    const std::string dir = fs::temp_directory_path() / ("epaperd-bench-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const std::string log = dir + "/daemon.log";
    // Port 0 lets the kernel choose a free port, so the real one has to be read from the daemon's
    // log below.
    const pid_t daemon = start({EPD_DAEMON_PROGRAM, "--listen", "127.0.0.1:0", "--state", dir + "/state"},
                               {"EPD_VIRTUAL_OUT=" + dir + "/out", "EPD_VIRTUAL_TIMING=panel"}, log);
    int port = 0;
    // The slash after the digits matters: a line caught half written does not match, so a port
    // number cut short is not taken.
    const std::regex listening(R"(listening on http://127\.0\.0\.1:([0-9]+)/)");
    // Up to 1000 looks 10 ms apart, so about 10 s before giving up. The whole log is read anew
    // each time.
    for (int i = 0; i < 1000 && port == 0; ++i) {
        std::smatch match;
        const std::string text = read_text(log);
        if (std::regex_search(text, match, listening)) port = std::stoi(match[1]);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (port == 0) {
        std::fprintf(stderr, "epaperd_bench: epaperd did not start:\n%s", read_text(log).c_str());
        return 1;
    }

    // Idle: 5 s with nothing to do.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    // Taken after a second's pause, to keep the start-up work out of the idle figure.
    const long ticks0 = cpu_ticks(daemon);
    const auto idle_start = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(5));
    const double idle_s = std::chrono::duration<double>(Clock::now() - idle_start).count();
    // The resolution is one clock tick: at 100 ticks a second that is 0.01 s, or 0.2 % of the 5 s.
    const double idle_cpu = static_cast<double>(cpu_ticks(daemon) - ticks0) / static_cast<double>(sysconf(_SC_CLK_TCK));
    std::printf("idle: %.3f s of CPU in %.1f s (%.3f %%), RSS %ld kB\n", idle_cpu, idle_s, 100 * idle_cpu / idle_s,
                status_kb(daemon, "VmRSS:"));

    // The 12 MP JPEG's preview, through HTTP and by epaper_show; the median of 5 each after one untimed.
    const std::vector<std::uint8_t>& jpeg = show_bench::large_photo_jpeg();
    const std::string jpeg_path = dir + "/photo.jpg";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before epaper_show opens it.
    std::ofstream(jpeg_path, std::ios::binary).write(reinterpret_cast<const char*>(jpeg.data()), static_cast<std::streamsize>(jpeg.size()));
    const std::string body(jpeg.begin(), jpeg.end());
    std::vector<double> http_ms, show_ms;
    httplib::Client client("127.0.0.1", port);
    client.set_read_timeout(60, 0);
    // Both ways alternate within a round, so that a change in the machine's load touches both.
    // Round 0 warms up and is not kept.
    for (int i = 0; i < 6; ++i) {
        const auto t0 = Clock::now();
        const auto res = client.Post("/api/preview", body, "image/jpeg");
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        if (!res || res->status != 200) {
            std::fprintf(stderr, "epaperd_bench: the preview failed\n");
            return 1;
        }
        if (i > 0) http_ms.push_back(ms);
        // This time runs from before the fork until the child is reaped, so it includes starting
        // the program, which the HTTP figure does not.
        const auto t1 = Clock::now();
        const pid_t show = start({EPD_SHOW_PROGRAM, "--preview", dir + "/preview.png", jpeg_path},
                                 {"EPD_VIRTUAL_OUT=" + dir + "/show-out"}, dir + "/show.log");
        int status = 0;
        waitpid(show, &status, 0);
        if (i > 0) show_ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t1).count());
    }
    std::printf("12 MP JPEG (%zu bytes) preview: POST /api/preview %.1f ms, epaper_show --preview %.1f ms (medians of 5)\n",
                jpeg.size(), median_ms(http_ms), median_ms(show_ms));
    std::printf("RSS after the previews: %ld kB (peak %ld kB)\n", status_kb(daemon, "VmRSS:"), status_kb(daemon, "VmHWM:"));

    // A 15 s refresh, and 200 clients asking the status 25 times each meanwhile.
    const auto shown = client.Post("/api/show", body, "image/jpeg");
    // 202 means accepted, not done: the refresh goes on after the answer, hence the wait for the
    // awake panel below.
    if (!shown || shown->status != 202) {
        std::fprintf(stderr, "epaperd_bench: the show failed\n");
        return 1;
    }
    // Ends after 2000 tries even if the panel was never seen awake; the load then runs all the
    // same, and the count of answers not refreshing shows it.
    for (int i = 0; i < 2000; ++i) {
        const auto status = client.Get("/api/status");
        if (status && status->body.find("\"panel\":\"awake\"") != std::string::npos) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::mutex mutex;
    std::vector<double> latencies;
    int failures = 0, not_refreshing = 0;
    std::vector<std::thread> clients;
    const auto load_start = Clock::now();
    for (int c = 0; c < 200; ++c)
        clients.emplace_back([&] {
            // A client of its own for each thread, so the requests compete at the daemon and not
            // for one shared connection.
            httplib::Client own("127.0.0.1", port);
            own.set_read_timeout(30, 0);
            // Results are gathered per thread and merged once under the lock, so that waiting for
            // the mutex stays out of the latencies.
            std::vector<double> mine;
            int failed = 0, other = 0;
            for (int i = 0; i < 25; ++i) {
                const auto t0 = Clock::now();
                const auto res = own.Get("/api/status");
                // Failed requests are timed as well, so the list ends with 200 x 25 = 5000 entries
                // whatever the answers were.
                mine.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
                failed += !res || res->status != 200;
                // Looks at 200 answers only, so no request counts both here and as failed.
                other += res && res->status == 200 && res->body.find("\"refreshing\"") == std::string::npos;
            }
            std::lock_guard lock(mutex);
            latencies.insert(latencies.end(), mine.begin(), mine.end());
            failures += failed;
            not_refreshing += other;
        });
    // The threads use main's locals by reference; after the joins these can be read without the
    // lock.
    for (auto& t : clients) t.join();
    const double load_s = std::chrono::duration<double>(Clock::now() - load_start).count();
    std::printf("GET /api/status during a refresh, 200 clients x 25: p50 %.2f ms, p99 %.2f ms, max %.2f ms "
                "(%zu answers in %.1f s, %d not 200, %d not refreshing)\n",
                percentile(latencies, 0.5), percentile(latencies, 0.99), percentile(latencies, 1.0), latencies.size(),
                load_s, failures, not_refreshing);
    std::printf("RSS after the load: %ld kB (peak %ld kB)\n", status_kb(daemon, "VmRSS:"), status_kb(daemon, "VmHWM:"));
    // SIGKILL does not wait for a refresh still under way. Reaping the daemon before remove_all
    // makes sure that it no longer writes into the directory.
    kill(daemon, SIGKILL);
    waitpid(daemon, nullptr, 0);
    fs::remove_all(dir);
    return 0;
}
