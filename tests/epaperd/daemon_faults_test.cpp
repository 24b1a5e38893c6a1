// epaperd under load and faults: many clients at once, slow clients,
// oversized bodies and decompression bombs, the token, a kill during a
// refresh, a stop by signal, a deaf panel, a flood of files into the folder.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <thread>

#include <zlib.h>

#include "daemon_process.h"
#include "jpeg_maker.h"
#include "png_maker.h"
#include "test_files.h"

namespace epaperd_test {
namespace {

namespace fs = std::filesystem;

// Needs an answer with an id in it: res is dereferenced unchecked, so callers that may have lost
// the connection test it first, as the load test does.
std::uint64_t id_of(const httplib::Result& res) { return nlohmann::json::parse(res->body)["id"].get<std::uint64_t>(); }

// A failed request gives an empty string here, so the comparison of pixels reports it.
std::string glass(httplib::Client& client) {
    const auto res = client.Get("/api/glass.png");
    return res ? res->body : std::string();
}


// Mixes shows and previews from 20 clients on a slow panel, so that shows pile up behind a running
// refresh. It then accounts for each request: its answer, its id, its end state and, for the shown
// ones, its refresh on the board.
TEST(DaemonLoad, TwoHundredConcurrentRequestsLoseNothingAndTheLatestShowWins) {
    auto daemon = start_daemon("load_concurrent", {}, slow_panel_env());
    ASSERT_GT(daemon->port, 0) << daemon->log();
    const TestPictures& pictures = test_pictures();
    const std::string files[] = {file_text(pictures.photo_png), file_text(pictures.chart_png), file_text(pictures.bw_png)};
    // Each thread sends ten requests whose t + i alternates between even and odd, so it makes five
    // shows and five previews. The counts of 100 below follow from that and change with these
    // numbers.
    constexpr int kThreads = 20, kEach = 10;  // 200 requests, every other one a show
    // The mutex guards ids alone; the two counters are atomic, and the picture bytes are only
    // read. After the joins the main thread uses all of them without locking.
    std::mutex mutex;
    std::vector<std::uint64_t> ids;
    std::atomic<int> previews_ok{0}, failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            // Each thread has a client of its own, so the requests really overlap instead of
            // taking turns on one connection. The index t is captured by value because the loop
            // goes on changing it.
            auto client = daemon->client();
            for (int i = 0; i < kEach; ++i) {
                const std::string& body = files[(t + i) % 3];
                const bool show = (t + i) % 2 == 0;
                const auto res = client->Post(show ? "/api/show" : "/api/preview", body, "image/png");
                // Failures are counted here and judged after the joins, since an ASSERT in a
                // thread would leave only the lambda. A missing answer is tested first, before its
                // status is read.
                if (!res || res->status != (show ? 202 : 200)) {
                    ++failures;
                } else if (show) {
                    std::lock_guard lock(mutex);
                    ids.push_back(id_of(res));
                } else {
                    ++previews_ok;
                }
            }
        });
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(previews_ok, 100);
    ASSERT_EQ(ids.size(), 100U);
    EXPECT_EQ(std::set<std::uint64_t>(ids.begin(), ids.end()).size(), 100U);  // no id twice
    auto client = daemon->client();
    // Every show ends shown or superseded; the newest is shown, and what the glass shows.
    const std::uint64_t newest = *std::max_element(ids.begin(), ids.end());
    int shown = 0;
    std::uint64_t last_shown = 0;
    for (std::uint64_t id : ids) {
        const auto end = final_job(*client, id);
        ASSERT_TRUE(end["state"] == "shown" || end["state"] == "superseded") << end.dump();
        if (end["state"] == "shown") ++shown, last_shown = std::max(last_shown, id);
    }
    // A show is superseded only by a newer one, so the newest has nothing to replace it and must
    // reach the glass, whatever happened to those before it.
    EXPECT_EQ(last_shown, newest);
    EXPECT_TRUE(exited_with(daemon->stop(), 0));
    // Each shown job was one refresh on the board, none twice.
    const std::string wire = file_text(daemon->out_dir() + "/wire.log");
    // The space after the number keeps 1 from matching 12. Equal counts mean that superseded jobs
    // cost no refresh and that no shown job was refreshed twice.
    EXPECT_NE(wire.find("end refreshes=" + std::to_string(shown) + " "), std::string::npos)
        << shown << " shown\n" << wire.substr(wire.rfind("end "));
}

// The read timeout of 1 second is what cuts these clients. They are held open together while an
// ordinary client asks for the status, so a server whose workers all hang on them would fail here.
TEST(DaemonLoad, SlowClientsAreCutWhileTheServerKeepsAnswering) {
    auto daemon = start_daemon("load_slow", {"--read-timeout", "1"});
    ASSERT_GT(daemon->port, 0) << daemon->log();
    // 50 clients that send half a request and then nothing.
    std::vector<int> slow;
    for (int i = 0; i < 50; ++i) {
        const int fd = connect_to(daemon->port);
        ASSERT_GE(fd, 0);
        // The head promises 100000 bytes, but only the four after the blank line are sent. The
        // server is left waiting for a body that never comes.
        const std::string half = "POST /api/show HTTP/1.1\r\nHost: x\r\nContent-Length: 100000\r\n\r\n\x89PNG";
        ASSERT_EQ(::send(fd, half.data(), half.size(), MSG_NOSIGNAL), static_cast<ssize_t>(half.size()));
        slow.push_back(fd);
    }
    auto client = daemon->client();
    for (int i = 0; i < 20; ++i) {
        const auto res = client->Get("/api/status");
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 200);
    }
    // Each slow one is cut: its socket reads the end (after any answer).
    for (int fd : slow) {
        bool closed = false;
        // Each try waits up to 100 ms for the socket, so recv cannot block for good on one that
        // stays open. Bytes of an answer are read and thrown away on the way; 0 is the orderly
        // end, and an error such as a reset counts as cut too.
        eventually([&] {
            char buffer[4096];
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0) return false;
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            closed = n <= 0;
            return closed;
        });
        EXPECT_TRUE(closed);
        ::close(fd);
    }
    EXPECT_EQ(client->Get("/api/status")->status, 200);
}

// zlib's deflate of `size` zero bytes.
std::string deflated_zeros(std::size_t size, bool gzip) {
    // In zlib 15 window bits give the zlib wrapper, and 16 more, so 31, the gzip one.
    z_stream z{};
    deflateInit2(&z, 9, Z_DEFLATED, gzip ? 31 : 15, 9, Z_DEFAULT_STRATEGY);
    // One block of 1 MiB is fed again and again, so the test never holds the whole 256 MiB itself.
    // The size is thereby rounded up to whole MiB; both callers pass exact multiples.
    std::string zeros(1 << 20, '\0'), out;
    char buffer[1 << 16];
    for (std::size_t done = 0; done < size; done += zeros.size()) {
        z.next_in = reinterpret_cast<Bytef*>(zeros.data());
        z.avail_in = static_cast<uInt>(zeros.size());
        // Z_FINISH belongs to the last block alone: it closes the stream and writes the checksum.
        // For 1 << 26 bytes that is the 64th round.
        const int flush = done + zeros.size() >= size ? Z_FINISH : Z_NO_FLUSH;
        // A completely filled buffer means that deflate may have more to give, so it is called
        // again until some room is left. By then the block's input is used up, and the next round
        // can point at the zeros afresh.
        do {
            z.next_out = reinterpret_cast<Bytef*>(buffer);
            z.avail_out = sizeof buffer;
            deflate(&z, flush);
            out.append(buffer, sizeof buffer - z.avail_out);
        } while (z.avail_out == 0);
    }
    deflateEnd(&z);
    return out;
}

TEST(DaemonLoad, OversizedBodiesAndBombsAreRefusedBeforeDecoding) {
    // The server answers 413 before the body is read and closes: the rest of it meets a closed socket.
    ::signal(SIGPIPE, SIG_IGN);
    // The bombs must pass the size check to test what comes after it. Deflate shrinks zeros about
    // a thousandfold, so 256 MiB become roughly 260 kB, well below the limit of 1 MiB.
    auto daemon = start_daemon("load_bombs", {"--max-body", "1M"});
    ASSERT_GT(daemon->port, 0) << daemon->log();
    auto client = daemon->client();
    const auto as_text = [](const std::vector<std::uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); };
    // A real, small JPEG is encoded first and only its frame size is changed below, so the file is
    // sound up to the size it claims.
    const std::string jpeg = as_text(jpeg_test::encode_jpeg(png_test::ink_pattern(64, 48), {}));
    struct Case {
        const char* name;
        std::string body;
        httplib::Headers headers;
        int status;
    };
    // The claimed sizes are the point, not the few bytes sent. 100000 x 100000 is 10,000,000,000
    // pixels, which wraps to 1,410,065,408 in 32 bits, so the product has to be taken wider. 8001
    // x 8000 is 64,008,000 and must be refused as well.
    const Case cases[] = {
        {"PNG of 100000 x 100000 pixels", as_text(png_test::png_header_only(100000, 100000)), {}, 413},
        {"PNG of 8001 x 8000 pixels", as_text(png_test::png_header_only(8001, 8000)), {}, 413},
        {"JPEG of 65000 x 65000", as_text(jpeg_test::with_frame_size(std::vector<std::uint8_t>(jpeg.begin(), jpeg.end()), 65000, 65000)), {}, 413},
        {"gzip of 256 MiB of zeros", deflated_zeros(std::size_t{1} << 28, true), {{"Content-Encoding", "gzip"}}, 415},
        {"deflate bomb as it is", deflated_zeros(std::size_t{1} << 26, false), {}, 415},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto res = client->Post("/api/preview", c.headers, c.body, "image/png");
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, c.status) << res->body;
    }
    // A body over the limit is answered from the headers alone, before any of it is sent.
    for (const char* length : {"1048577", "999999999999"}) {
        const std::string answer = answer_to_head(daemon->port, std::string("POST /api/show HTTP/1.1\r\nHost: x\r\n"
                                                                            "Content-Length: ") + length + "\r\n\r\n");
        EXPECT_EQ(answer.rfind("HTTP/1.1 413", 0), 0U) << answer;
        EXPECT_NE(answer.find("larger than 1048576 bytes"), std::string::npos) << answer;
    }
    // A chunked body, which has no length to refuse it by, is refused as such.
    const std::string chunked = answer_to_head(daemon->port, "POST /api/show HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n" + [] {
        std::string body;
        // Each chunk is 0x8000 = 32768 bytes, and its size line is in hex, as chunked coding
        // wants. Forty of them are 1,310,720 bytes, more than the limit, and the chunk of size 0
        // ends the body.
        for (int i = 0; i < 40; ++i) body += "8000\r\n" + std::string(0x8000, 'x') + "\r\n";
        return body + "0\r\n\r\n";
    }());
    EXPECT_EQ(chunked.rfind("HTTP/1.1 411", 0), 0U) << chunked.substr(0, 200);
    // The daemon is still whole and its memory small: nothing was decoded
    // (not measured under AddressSanitizer, whose shadow memory the peak would count).
    EXPECT_EQ(client->Get("/api/status")->status, 200);
#if defined(__SANITIZE_ADDRESS__)
    return;
#endif
    // VmHWM is the peak resident memory of the process, so it would still show a picture decoded
    // and freed long before. It has to be read while the daemon runs, as its /proc entry goes with
    // it.
    const std::string status = file_text("/proc/" + std::to_string(daemon->pid) + "/status");
    const std::size_t hwm = status.find("VmHWM:");
    ASSERT_NE(hwm, std::string::npos);
    // The 6 skips "VmHWM:", and stol passes over the blanks after it. The bound is 200 MiB in kB,
    // less than the 256 MiB the gzip body would unfold to in memory.
    EXPECT_LT(std::stol(status.substr(hwm + 6)), 200L * 1024) << "peak RSS in kB";
}

TEST(DaemonSecurity, TheTokenIsAskedOnTheApiAndTheRulesHoldAtStart) {
    const std::string dir = epd_test::fresh_dir("token_files");
    fs::create_directories(dir);
    // Both files hold the same token and differ in mode alone: 0600 is accepted below, while 0644,
    // which others can read, is refused at start. The newline at their end is not part of the
    // token, as the client sends it without one.
    const std::string token_file = dir + "/token", open_file = dir + "/open";
    std::ofstream(token_file) << "s3cret-token-of-the-test\n";
    ::chmod(token_file.c_str(), 0600);
    std::ofstream(open_file) << "s3cret-token-of-the-test\n";
    ::chmod(open_file.c_str(), 0644);

    auto daemon = start_daemon("security_token", {"--token-file", token_file});
    ASSERT_GT(daemon->port, 0) << daemon->log();
    // A new client is made for each call, so no token is left over from the one before.
    const auto status_with = [&](const std::string& token) { return daemon->client(token)->Get("/api/status")->status; };
    EXPECT_EQ(status_with(""), 401);
    EXPECT_EQ(status_with("wrong-token-of-the-test"), 401);
    EXPECT_EQ(status_with("s3cret-token-of-the-test"), 200);
    const auto refused = daemon->client()->Post("/api/show", file_text(test_pictures().photo_png), "image/png");
    EXPECT_EQ(refused->status, 401);
    EXPECT_EQ(refused->get_header_value("WWW-Authenticate"), "Bearer");
    // The page itself asks for the token; it is served without it.
    EXPECT_EQ(daemon->client()->Get("/")->status, 200);
    daemon.reset();

    // Off loopback without a token that can be had, or with a bad command line: exit 2, one line, nothing listens.
    const std::vector<std::vector<std::string>> refusals = {
        {"--listen", "0.0.0.0:0", "--token-file", dir + "/missing"},
        {"--listen", "0.0.0.0:0", "--token-file", open_file},
        {"--quiet", "25:00-01:00"},
        {"--max-body", "lots"},
    };
    epd_test::ProgramEnd version_end;
    auto version = start_daemon("security_version", {"--version"}, {}, false, &version_end);
    EXPECT_TRUE(exited_with(version_end, 0));
    EXPECT_EQ(file_text(version->dir + "stdout.txt"), "epaperd " EPD_DAEMON_VERSION "\n");
    // Each refusal must end the program with status 2 before it listens, which start_daemon shows
    // as port 0. The log must be a single line that begins with the program's name, so a usage
    // text or a second message would fail.
    for (const auto& args : refusals) {
        SCOPED_TRACE(args[1]);
        epd_test::ProgramEnd end;
        auto refused_daemon = start_daemon("security_refusals", args, {}, false, &end);
        EXPECT_EQ(refused_daemon->port, 0);
        EXPECT_TRUE(exited_with(end, 2));
        const auto lines = epd_test::split_lines(refused_daemon->log());
        ASSERT_EQ(lines.size(), 1U) << refused_daemon->log();
        EXPECT_EQ(lines[0].rfind("epaperd: ", 0), 0U);
    }
}

TEST(DaemonStop, SigtermDuringARefreshLetsItEndAndPutsThePanelToSleep) {
    auto daemon = start_daemon("stop_sigterm", {}, slow_panel_env());
    ASSERT_GT(daemon->port, 0) << daemon->log();
    auto client = daemon->client();
    const auto res = client->Post("/api/show", file_text(test_pictures().photo_png), "image/png");
    ASSERT_EQ(res->status, 202);
    // The signal must fall inside the refresh. Sent earlier, it could find the job still waiting,
    // and a waiting job is failed at a stop instead of shown.
    ASSERT_TRUE(eventually([&] { return job(*client, id_of(res))["state"] == "refreshing"; }));
    EXPECT_TRUE(exited_with(daemon->stop(SIGTERM), 0));
    const std::string log = daemon->log();
    EXPECT_NE(log.find("SIGTERM: stopping once the refresh under way ends"), std::string::npos) << log;
    EXPECT_NE(log.find("job 1 (http 127.0.0.1) shown"), std::string::npos) << log;
    EXPECT_NE(log.find("stopped: the panel is asleep"), std::string::npos) << log;
    const auto wire = epd_test::split_lines(file_text(daemon->out_dir() + "/wire.log"));
    // Guards the back() calls below, which are undefined on an empty vector.
    ASSERT_GE(wire.size(), 3U);
    EXPECT_EQ(wire.back().rfind("end refreshes=1 violations=0", 0), 0U) << wire.back();
    EXPECT_NE(wire.back().find("asleep=yes"), std::string::npos) << wire.back();
    // The state was kept: the glass is the picture shown.
    EXPECT_EQ(png_pixels(file_text(daemon->state_dir() + "/glass.png")), png_pixels(show_preview(test_pictures().photo_png, {})));
}

TEST(DaemonStop, KilledDuringARefreshItRestartsWithItsStateWhole) {
    const TestPictures& pictures = test_pictures();
    auto daemon = start_daemon("stop_kill", {}, slow_panel_env());
    ASSERT_GT(daemon->port, 0) << daemon->log();
    auto client = daemon->client();
    const auto first = client->Post("/api/show", file_text(pictures.chart_png), "image/png");
    // The first show is waited for to its end, so there is a finished picture for the state to
    // hold before anything is interrupted.
    ASSERT_EQ(final_job(*client, id_of(first))["state"], "shown");
    const auto second = client->Post("/api/show", file_text(pictures.photo_png), "image/png");
    ASSERT_TRUE(eventually([&] { return job(*client, id_of(second))["state"] == "refreshing"; }));
    // SIGKILL cannot be caught, so none of the daemon's own stopping code runs. What the restart
    // finds is what was on disk at that moment.
    daemon->stop(SIGKILL);

    // The state is the first picture's; the restart shows it without a refresh, then takes new jobs.
    auto again = start_daemon("stop_kill", {}, {}, true);
    ASSERT_GT(again->port, 0) << again->log();
    auto client2 = again->client();
    const auto chart = png_pixels(show_preview(pictures.chart_png, {}));
    EXPECT_EQ(png_pixels(glass(*client2)), chart);
    const auto history = nlohmann::json::parse(client2->Get("/api/history")->body);
    // The interrupted second show must be missing here: a picture enters the history once it is
    // shown, and not when its job is taken.
    ASSERT_EQ(history.size(), 1U);
    EXPECT_EQ(history[0]["id"], id_of(first));
    const auto third = client2->Post("/api/show", file_text(pictures.bw_png), "image/png");
    ASSERT_EQ(third->status, 202);
    // Greater, and not exactly one more: the killed job had an id as well, and the test leaves
    // open whether that number is used again.
    EXPECT_GT(id_of(third), id_of(first));  // ids go on from the state's
    EXPECT_EQ(final_job(*client2, id_of(third))["state"], "shown");
    EXPECT_EQ(png_pixels(glass(*client2)), png_pixels(show_preview(pictures.bw_png, {})));
    EXPECT_TRUE(exited_with(again->stop(), 0));
    // The panel started afresh: a reset and the whole initialisation before its one refresh.
    const std::string wire = file_text(again->out_dir() + "/wire.log");
    // A single refresh, the third picture's, also proves that the restart put the old picture on
    // the API without refreshing the panel.
    EXPECT_NE(wire.find("end refreshes=1 violations=0"), std::string::npos) << wire.substr(wire.rfind("end "));
}

TEST(DaemonFaults, ADeafPanelFailsTheJobWithTheFindingAndTheDaemonGoesOn) {
    auto daemon = start_daemon("faults_deaf", {}, {"EPD_VIRTUAL_FAULTS=deaf-panel"});
    ASSERT_GT(daemon->port, 0) << daemon->log();
    auto client = daemon->client();
    const std::string photo = file_text(test_pictures().photo_png);
    const auto res = client->Post("/api/show", photo, "image/png");
    // The first show is still accepted, because the daemon learns that the panel is deaf only when
    // the job runs. From then on the finding is known, and the second show is refused at the
    // request itself.
    ASSERT_EQ(res->status, 202);
    const auto failed = final_job(*client, id_of(res));
    EXPECT_EQ(failed["state"], "failed");
    EXPECT_NE(failed.value("message", "").find("BUSY never rose after 0x12 (software reset)"), std::string::npos)
        << failed.dump();
    // While it does not answer: 503 with the finding; the rest of the API answers.
    const auto refused = client->Post("/api/show", photo, "image/png");
    EXPECT_EQ(refused->status, 503);
    EXPECT_NE(refused->body.find("the panel does not answer: BUSY never rose"), std::string::npos) << refused->body;
    const auto status = nlohmann::json::parse(client->Get("/api/status")->body);
    EXPECT_EQ(status["panel_answers"], false);
    EXPECT_EQ(status["probe"]["answered"], false);
    // A preview is worked out without the panel, so it has to succeed while shows are refused.
    EXPECT_EQ(client->Post("/api/preview", photo, "image/png")->status, 200);
    EXPECT_TRUE(exited_with(daemon->stop(), 0));
}

TEST(DaemonWatch, AHundredFilesAtOnceShowOnlyTheLastAndEachIsLogged) {
    // Files are written in a second folder and then renamed into the watched one, so each appears
    // there whole and the daemon never meets one half written.
    const std::string watched = epd_test::fresh_dir("watch_folder"), staging = epd_test::fresh_dir("watch_staging");
    fs::create_directories(watched);
    fs::create_directories(staging);
    std::ofstream(watched + "/epaperd.conf") << "dither = none\n";
    auto daemon = start_daemon("watch_flood", {"--watch", watched});
    ASSERT_GT(daemon->port, 0) << daemon->log();
    // The files may come only once the daemon says it is watching. Any moved in earlier would
    // already lie in the folder, which is another case than the flood meant here.
    ASSERT_TRUE(eventually([&] { return daemon->log().find("watching " + watched) != std::string::npos; }));
    const TestPictures& pictures = test_pictures();
    for (int i = 0; i < 100; ++i) {
        // File 99 is the chart. The ten at 3, 13, up to 93 name a source that does not exist, so
        // they are written as plain text instead; the other 89 are copies of the photo.
        const std::string& source = i == 99 ? pictures.chart_png : i % 10 == 3 ? pictures.bw_png + ".missing" : pictures.photo_png;
        const std::string name = staging + "/" + std::to_string(i) + ".png";
        if (fs::exists(source)) fs::copy_file(source, name); else std::ofstream(name) << "not a picture";
    }
    std::ofstream(staging + "/.hidden.png") << "x";
    // Moved in together, as rsync or a phone's sync leaves them.
    for (int i = 0; i < 100; ++i) fs::rename(staging + "/" + std::to_string(i) + ".png", watched + "/" + std::to_string(i) + ".png");
    fs::rename(staging + "/.hidden.png", watched + "/.hidden.png");
    auto client = daemon->client();
    // That job 1 belongs to 99.png already says that none of the 99 files before it became a job.
    ASSERT_TRUE(eventually([&] { return daemon->log().find("job 1 (watch 99.png) shown") != std::string::npos; }));
    const std::string log = daemon->log();
    for (int i = 0; i < 100; ++i) {
        // The text up to ".png: " is matched whole, so file 1 is not found in the line of file 11.
        // The second search starts one past the first hit and must find nothing.
        const std::string line = "epaperd: watch " + std::to_string(i) + ".png: ";
        const std::size_t at = log.find(line);
        EXPECT_NE(at, std::string::npos) << line;
        EXPECT_EQ(log.find(line, at + 1), std::string::npos) << line << " twice";
    }
    EXPECT_EQ(log.find(".hidden"), std::string::npos);
    EXPECT_NE(log.find("watch 98.png: skipped: 99.png came after it"), std::string::npos) << log;
    EXPECT_EQ(log.find("job 2 "), std::string::npos) << log;
    // The preview needs --dither none because the epaperd.conf in the watched folder sets it; with
    // the default dithering the pixels could differ.
    EXPECT_EQ(png_pixels(glass(*client)), png_pixels(show_preview(pictures.chart_png, {"--dither", "none"})));
    // A bad file alone: its line, and nothing changes.
    std::ofstream(staging + "/bad.jpg") << "\xFF\xD8\xFF garbage";
    fs::rename(staging + "/bad.jpg", watched + "/bad.jpg");
    ASSERT_TRUE(eventually([&] { return daemon->log().find("watch bad.jpg: not shown: ") != std::string::npos; }));
    // The version is 1 after the one picture shown. The bad file begins with the bytes of a JPEG,
    // so it has to be turned down without raising the version.
    EXPECT_EQ(nlohmann::json::parse(client->Get("/api/status")->body)["glass_version"], 1);
}

TEST(DaemonEvents, TheStreamTellsTheStateAndTheGlassAsTheyChange) {
    auto daemon = start_daemon("events", {}, slow_panel_env());
    ASSERT_GT(daemon->port, 0) << daemon->log();
    // The reader thread appends to received while the main thread searches it, so both take this
    // lock. The flag is atomic and needs none.
    std::mutex mutex;
    std::string received;
    std::atomic<bool> done{false};
    std::thread reader([&] {
        auto client = daemon->client();
        // The callback runs for each piece that arrives, and returning false ends the request.
        // Setting done therefore takes effect only with the next piece of data.
        client->Get("/api/events", [&](const char* data, std::size_t size) {
            std::lock_guard lock(mutex);
            received.append(data, size);
            return !done.load();
        });
    });
    // The lock is taken anew on each try and released between them, so the reader can go on
    // appending while this waits. All the text is kept, so an event that came before the call is
    // found as well.
    const auto seen = [&](const std::string& text) {
        return eventually([&] {
            std::lock_guard lock(mutex);
            return received.find(text) != std::string::npos;
        });
    };
    // Sent to a new listener before any job exists. Waiting for it makes sure that the stream is
    // open when the show is posted, so the refreshing state cannot be missed.
    EXPECT_TRUE(seen("event: glass\ndata: {\"url\":\"/api/glass.png?v=0\",\"version\":0}\n\n"));
    auto client = daemon->client();
    ASSERT_EQ(client->Post("/api/show", file_text(test_pictures().photo_png), "image/png")->status, 202);
    EXPECT_TRUE(seen("\"state\":\"refreshing\""));
    EXPECT_TRUE(seen("event: glass\ndata: {\"url\":\"/api/glass.png?v=1\",\"version\":1}\n\n"));
    done = true;
    // The stream ends with the daemon; the reader's thread is let go then.
    EXPECT_TRUE(exited_with(daemon->stop(), 0));
    // Joining before the daemon is stopped could hang: with no event to come, the reader stays
    // inside Get.
    reader.join();
    std::lock_guard lock(mutex);
    // The very first event must be the state, so a page that has just connected knows it before it
    // hears of the glass.
    EXPECT_EQ(received.rfind("event: state\ndata: {", 0), 0U) << received.substr(0, 200);
}

}  // namespace
}  // namespace epaperd_test
