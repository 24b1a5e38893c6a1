/*
 * Runs the daemon and the preview program as child processes and gives tests the means to talk to
 * them and judge what they answer. start_daemon launches a run in its own folder and learns the
 * port by polling the log, and client, connect_to and answer_to_head then reach the server on that
 * port. The pid in Daemon is the one record of a live child: whichever code collects its end sets
 * it to -1, and the destructor kills whatever is left. Waits on the daemon go through eventually,
 * so they share one time limit. The sample pictures are drawn in code and written once per
 * process.
 */
#include "daemon_process.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <png.h>
#include <poll.h>
#include <sys/socket.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "jpeg_maker.h"
#include "png_file.h"
#include "png_maker.h"
#include "test_files.h"

namespace epaperd_test {

namespace fs = std::filesystem;

// With a busy limit of 1200 ms the duration given is 600; from a limit of 2000 ms up it is 1000.
std::vector<std::string> slow_panel_env() {
    return {"EPD_VIRTUAL_TIMING=panel", "EPD_VIRTUAL_DURATIONS=full=" + std::to_string(kSlowRefreshMs)};
}

std::string file_text(const std::string& path) { return epd_test::read_file(path); }

std::string Daemon::log() const { return file_text(log_path()); }

std::unique_ptr<httplib::Client> Daemon::client(const std::string& token) const {
    auto c = std::make_unique<httplib::Client>("127.0.0.1", port);
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(kPatience).count();
    c->set_read_timeout(seconds, 0);
    c->set_write_timeout(seconds, 0);
    c->set_connection_timeout(seconds, 0);
    if (!token.empty()) c->set_bearer_token_auth(token);
    return c;
}

epd_test::ProgramEnd Daemon::stop(int signal) {
    epd_test::ProgramEnd end;
    // A pid of -1 or 0 makes kill() signal many processes instead of one child, so a run that has
    // already ended must return here.
    if (pid <= 0) return end;
    ::kill(pid, signal);
    end = epd_test::wait_program_for(pid, std::chrono::duration<double>(kPatience).count());
    // Makes a second stop() return at once and keeps the destructor from signalling a number the
    // system may have given to another process.
    pid = -1;
    return end;
}

// Covers a test that leaves early without stop(). SIGKILL cannot be caught, so even a hung daemon
// ends and the wait after it returns.
Daemon::~Daemon() {
    if (pid > 0) {
        ::kill(pid, SIGKILL);
        epd_test::wait_program(pid);
    }
}

bool eventually(const std::function<bool()>& ready) {
    return epd_test::wait_until(ready, std::chrono::duration<double>(kPatience).count());
}

std::unique_ptr<Daemon> start_daemon(const std::string& name, const std::vector<std::string>& args,
                                     const std::vector<std::string>& env, bool keep, epd_test::ProgramEnd* ended) {
    auto daemon = std::make_unique<Daemon>();
    if (keep) {
        daemon->dir = epd_test::tmp_dir() + name + "/";
        fs::create_directories(daemon->dir);
        // An old log must be gone before the polling below starts: its listening line would match
        // and yield the previous run's port.
        fs::remove(daemon->log_path());
    } else {
        daemon->dir = epd_test::fresh_dir(name) + "/";
        fs::create_directories(daemon->dir);
    }
    epd_test::ProgramStart start;
    start.program = EPD_DAEMON_PROGRAM;
    start.args = {"--listen", "127.0.0.1:0", "--state", daemon->state_dir()};
    start.args.insert(start.args.end(), args.begin(), args.end());
    start.env = env;
    start.env.push_back("EPD_VIRTUAL_OUT=" + daemon->out_dir());
    start.stdout_path = daemon->dir + "stdout.txt";
    start.stderr_path = daemon->log_path();
    daemon->pid = epd_test::start_program(start);
    const std::regex listening(R"(epaperd: listening on http://127\.0\.0\.1:([0-9]+)/)");
    bool gone = false;
    // If patience runs out with neither an address nor an end, the daemon comes back with port 0
    // and its pid still set, so the destructor ends it.
    eventually([&] {
        std::smatch match;
        const std::string log = daemon->log();
        if (std::regex_search(log, match, listening)) {
            daemon->port = std::stoi(match[1]);
            return true;
        }
        int status = 0;
        // With WNOHANG this returns 0 while the child runs and its pid once it has ended, which
        // also reaps it. The pid must then be dropped, as a later wait or kill would miss the
        // child.
        if (::waitpid(daemon->pid, &status, WNOHANG) == daemon->pid) {
            gone = true;
            // An exit with code 2 gives {true, 2, 0}; a death by signal 9 gives {false, -1, 9}.
            if (ended) *ended = {WIFEXITED(status), WIFEXITED(status) ? WEXITSTATUS(status) : -1,
                                 WIFSIGNALED(status) ? WTERMSIG(status) : 0};
            daemon->pid = -1;
            return true;
        }
        return false;
    });
    if (gone) daemon->port = 0;
    return daemon;
}

nlohmann::json job(httplib::Client& client, std::uint64_t id) {
    const auto res = client.Get("/api/jobs/" + std::to_string(id));
    if (!res || res->status != 200) return nullptr;
    return nlohmann::json::parse(res->body);
}

nlohmann::json final_job(httplib::Client& client, std::uint64_t id) {
    nlohmann::json out;
    eventually([&] {
        out = job(client, id);
        // A request that failed leaves a null here, which counts as no state yet, so polling goes
        // on. On a timeout the caller gets the last answer, final or not.
        const std::string state = out.is_object() ? out.value("state", "") : "";
        return state == "shown" || state == "superseded" || state == "failed";
    });
    return out;
}

int connect_to(int port) {
    // Close-on-exec keeps a program started later from inheriting the socket and holding the
    // connection open after this side closes it.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

std::string answer_to_head(int port, const std::string& request) {
    const int fd = connect_to(port);
    if (fd < 0) return "";
    // Sent as far as the server takes it; a server that answered and closed stops it.
    for (std::size_t done = 0; done < request.size();) {
        // send() may take only part of the request, so the loop goes on from `done`. Without
        // MSG_NOSIGNAL, writing to a connection the server has closed would raise SIGPIPE and end
        // the test process.
        const ssize_t n = ::send(fd, request.data() + done, request.size() - done, MSG_NOSIGNAL);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    std::string answer;
    eventually([&] {
        char buffer[4096];
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0) return false;
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n > 0) answer.append(buffer, static_cast<std::size_t>(n));
        // Searched in all the text so far, since the blank line may arrive split over two reads.
        const std::size_t head_end = answer.find("\r\n\r\n");
        // A body counts as complete at the first "}\n" after the headers, as in a JSON answer. Any
        // other body is read until the server closes or patience runs out.
        return n <= 0 || (head_end != std::string::npos && answer.find("}\n", head_end) != std::string::npos);
    });
    ::close(fd);
    return answer;
}

std::vector<std::uint8_t> bytes_of(const std::string& text) { return {text.begin(), text.end()}; }

// Four bytes a pixel; width and height stay untouched when decoding fails.
std::vector<std::uint8_t> png_pixels(const std::string& png, int* width, int* height) {
    epd_pictures::RgbaPicture picture;
    const auto bytes = bytes_of(png);
    if (!epd_pictures::read_png(std::span<const std::uint8_t>(bytes), picture)) return {};
    if (width) *width = picture.width;
    if (height) *height = picture.height;
    return picture.rgba;
}

std::string show_preview(const std::string& picture_path, const std::vector<std::string>& args, std::string* said) {
    static int count = 0;
    const std::string dir = epd_test::tmp_dir() + "previews/";
    fs::create_directories(dir);
    // The pid keeps test processes running side by side apart, and the counter keeps calls within
    // one process apart.
    const std::string out = dir + std::to_string(::getpid()) + "-" + std::to_string(++count) + ".png";
    epd_test::ProgramStart start;
    start.program = EPD_SHOW_PROGRAM;
    start.args = args;
    start.args.insert(start.args.end(), {"--preview", out, picture_path});
    start.stdout_path = out + ".stdout";
    start.stderr_path = out + ".stderr";
    start.env = {"EPD_VIRTUAL_OUT=" + out + ".board"};
    const epd_test::ProgramEnd end = epd_test::wait_program_for(epd_test::start_program(start), 60);
    // Filled in before the exit code is judged, so a failed run's message reaches the caller too.
    if (said) *said = file_text(start.stderr_path);
    return end.exited && end.code == 0 ? file_text(out) : std::string();
}

namespace {

// 320 x 200: a colour gradient with a red disc and a black bar, so the
// options (fit, rotation, dither, levels, contrast, inks) each change the glass.
epd_pictures::RgbaPicture photo_like() {
    epd_pictures::RgbaPicture p{320, 200, std::vector<std::uint8_t>(320 * 200 * 4)};
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            std::uint8_t* px = &p.rgba[static_cast<std::size_t>(y * p.width + x) * 4];
            const int dx = x - 220, dy = y - 80;
            // The disc covers x 181 to 259 and y 41 to 119, the bar x 31 to 199 and y 151 to 169,
            // so they never overlap.
            const bool disc = dx * dx + dy * dy < 40 * 40, bar = y > 150 && y < 170 && x > 30 && x < 200;
            // Red climbs from 0 to 255 across the width while blue falls; at x = 160 they are 127
            // and 128. Green climbs down the rows.
            px[0] = disc ? 220 : bar ? 10 : static_cast<std::uint8_t>(x * 255 / 319);
            px[1] = disc ? 30 : bar ? 10 : static_cast<std::uint8_t>(y * 255 / 199);
            px[2] = disc ? 30 : bar ? 10 : static_cast<std::uint8_t>(255 - x * 255 / 319);
            px[3] = 255;
        }
    return p;
}

// 250 x 122 black on white: boxes and lines, no red (for the partial refresh).
epd_pictures::RgbaPicture black_and_white() {
    // Every byte starts at 255, white and opaque, so the loop only has to zero the three colours
    // of inked pixels and can leave alpha alone.
    epd_pictures::RgbaPicture p{250, 122, std::vector<std::uint8_t>(250 * 122 * 4, 255)};
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            const bool ink = (x > 20 && x < 90 && y > 20 && y < 60) || y == 100 || (x % 40 == 0 && y > 70);
            if (!ink) continue;
            std::uint8_t* px = &p.rgba[static_cast<std::size_t>(y * p.width + x) * 4];
            px[0] = px[1] = px[2] = 0;
        }
    return p;
}

void write(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    // The temporary stream closes at the end of the statement, so the file is complete when this
    // returns.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

const TestPictures& test_pictures() {
    // A function-local static runs this once, on the first call, and later calls get the same
    // paths.
    static const TestPictures pictures = [] {
        const std::string dir = epd_test::tmp_dir() + "pictures-" + std::to_string(::getpid()) + "/";
        fs::create_directories(dir);
        const png_test::PngFormat rgba{"rgba", PNG_COLOR_TYPE_RGB_ALPHA, 8, false, false};
        // The paths follow the order of the members in TestPictures; a new member has to be added
        // in the same place here.
        TestPictures p{dir + "photo.png", dir + "photo.jpg", dir + "chart.png", dir + "bw.png"};
        write(p.photo_png, png_test::encode_png(photo_like(), rgba));
        write(p.photo_jpeg, jpeg_test::encode_jpeg(photo_like(), {jpeg_test::JpegKind::Baseline, 90}));
        write(p.chart_png, png_test::encode_png(png_test::ink_pattern(300, 160), rgba));
        write(p.bw_png, png_test::encode_png(black_and_white(), rgba));
        return p;
    }();
    return pictures;
}

}  // namespace epaperd_test
