// epaperd's API against the virtual board: every option's glass is
// epaper_show --preview's, the errors are statuses with one message, and the
// jobs go through their states.
#include <gtest/gtest.h>

#include <thread>

#include "daemon_process.h"
#include "test_files.h"

namespace epaperd_test {
namespace {

// The query is joined with "?" only when there is one, and the file goes up as the raw body, not
// as a form. The default type is sent for JPEG files too: the options test posts photo_jpeg as
// image/png and expects 200, so the picture's kind must come from its bytes.
httplib::Result post_file(httplib::Client& client, const std::string& path, const std::string& file,
                          const std::string& query = "", const std::string& type = "image/png") {
    return client.Post(path + (query.empty() ? "" : "?" + query), file_text(file), type.c_str());
}

// Gives text in every case, so a failed check can print it: a lost connection becomes "(no
// answer)", and JSON without the field "(no error field)". Neither contains an expected message. A
// body that is not JSON throws, which gtest reports as a failure of the test.
std::string error_of(const httplib::Result& res) {
    return res ? nlohmann::json::parse(res->body).value("error", "(no error field)") : "(no answer)";
}

// One case said in two languages: query goes to the daemon, args to epaper_show, and the pixels of
// the two must agree. Change both halves together, or the comparison fails though neither program
// is wrong.
struct OptionCase {
    const char* query;
    std::vector<std::string> args;  // epaper_show's
};

// Each option, and some together, on a photo and a chart, as query and as epaper_show's arguments.
const OptionCase kOptionCases[] = {
    {"", {}},
    {"rotate=90", {"--rotate", "90"}},
    {"rotate=270&fit=cover", {"--rotate", "270", "--fit", "cover"}},
    {"fit=stretch", {"--fit", "stretch"}},
    {"dither=none", {"--dither", "none"}},
    {"dither=atkinson&contrast=40", {"--dither", "atkinson", "--contrast", "40"}},
    {"dither=ordered&levels=auto", {"--dither", "ordered", "--levels", "auto"}},
    {"dither=diffusion&levels=none", {"--dither", "diffusion", "--levels", "none"}},
    {"inks=bw&contrast=-30", {"--inks", "bw", "--contrast", "-30"}},
    {"rotate=180&fit=cover&dither=none&inks=bw", {"--rotate", "180", "--fit", "cover", "--dither", "none", "--inks", "bw"}},
};

// Runs 3 pictures through 10 option sets, 30 previews in all, and then a single real show. The
// previews need no refresh, so the wide comparison stays cheap and one job is enough to tie the
// glass to them.
TEST(DaemonApi, PreviewAndShowGiveEpaperShowsGlassForEveryOption) {
    auto daemon = start_daemon("api_options");
    ASSERT_GT(daemon->port, 0) << daemon->log();
    auto client = daemon->client();
    const TestPictures& pictures = test_pictures();
    for (const std::string& file : {pictures.photo_png, pictures.photo_jpeg, pictures.chart_png}) {
        for (const OptionCase& c : kOptionCases) {
            SCOPED_TRACE(file + " ?" + c.query);
            const std::string expected = show_preview(file, c.args);
            // Decoded pixels are compared, not PNG bytes, so the two programs may compress
            // differently. The check for emptiness comes first because two pictures that both
            // failed to decode could otherwise compare equal.
            const auto expected_pixels = png_pixels(expected);
            ASSERT_FALSE(expected_pixels.empty());
            const auto preview = post_file(*client, "/api/preview", file, c.query);
            ASSERT_TRUE(preview);
            ASSERT_EQ(preview->status, 200) << preview->body;
            EXPECT_EQ(preview->get_header_value("Content-Type"), "image/png");
            // The size is checked apart from the pixels: a flat vector for 122 x 250 would be just
            // as long as one for 250 x 122.
            int width = 0, height = 0;
            EXPECT_EQ(png_pixels(preview->body, &width, &height), expected_pixels);
            EXPECT_EQ(width, 250);
            EXPECT_EQ(height, 122);
        }
    }
    // Shown: the glass is the preview's, as a form upload from the page sends it.
    const OptionCase& c = kOptionCases[5];
    httplib::MultipartFormDataItems form = {{"file", file_text(pictures.photo_jpeg), "photo.jpg", "image/jpeg"}};
    const auto shown = client->Post(std::string("/api/show?") + c.query, form);
    ASSERT_TRUE(shown);
    ASSERT_EQ(shown->status, 202) << shown->body;
    const auto id = nlohmann::json::parse(shown->body)["id"].get<std::uint64_t>();
    EXPECT_EQ(shown->get_header_value("Location"), "/api/jobs/" + std::to_string(id));
    // The 202 only says that the job was taken. The glass may be fetched once final_job has
    // returned the job's end state; before that it could still be the earlier picture.
    const nlohmann::json done = final_job(*client, id);
    EXPECT_EQ(done["state"], "shown") << done.dump();
    // These values spell out kOptionCases[5], so a case inserted before that one breaks this
    // check. Contrast is the string "40", not a number: the job gives its options back as they
    // stood in the query.
    EXPECT_EQ(done["options"], nlohmann::json({{"dither", "atkinson"}, {"contrast", "40"}}));
    const auto glass = client->Get("/api/glass.png");
    ASSERT_TRUE(glass);
    const auto expected = png_pixels(show_preview(pictures.photo_jpeg, c.args));
    EXPECT_EQ(png_pixels(glass->body), expected);
    // And the board's own picture of the glass after its one refresh is the same.
    EXPECT_TRUE(exited_with(daemon->stop(), 0));
    // The log must name the picture before the file is opened, so a missing refresh fails here
    // with a clear cause. Both are read after the daemon has exited, when it can write no more.
    EXPECT_NE(file_text(daemon->out_dir() + "/wire.log").find(" refresh-001.png\n"), std::string::npos);
    EXPECT_EQ(png_pixels(file_text(daemon->out_dir() + "/refresh-001.png")), expected);
}

// The limit of 64k is 65536 bytes, so the photo and the chart must stay below it: a larger test
// picture would meet the size check before the fault its case is about.
TEST(DaemonApi, RefusesWithAStatusAndOneMessage) {
    auto daemon = start_daemon("api_errors", {"--max-body", "64k"});
    ASSERT_GT(daemon->port, 0) << daemon->log();
    auto client = daemon->client();
    const TestPictures& pictures = test_pictures();
    // An empty type marks a case as a GET, and its body is then unused; the others are POSTs. The
    // message is looked for inside the error, so a case may name just the telling words.
    struct Case {
        const char* name;
        std::string path, body, type;
        int status;
        std::string message;  // a part of it
    };
    // A whole, valid picture goes with the option cases, so that the option is the one thing wrong
    // with the request.
    const std::string photo = file_text(pictures.photo_png);
    // None of these may start a job, which is also why job 999 cannot exist. The id in the last
    // case decodes to ../../state.json, and it has to get the same 404 as a page that was never
    // there.
    const Case cases[] = {
        {"bad fit", "/api/preview?fit=sideways", photo, "image/png", 400,
         "--fit takes contain, cover or stretch, not 'sideways'"},
        {"bad rotation", "/api/show?rotate=45", photo, "image/png", 400, "--rotate"},
        {"unknown option", "/api/show?colour=red", photo, "image/png", 400, "unknown option '--colour'"},
        {"bad fast", "/api/show?fast=maybe", photo, "image/png", 400, "fast takes 1 or 0"},
        {"bad escape", "/api/show?fit=%zz", photo, "image/png", 400, "%-escape"},
        {"clear with a picture option", "/api/clear?fit=cover", "", "text/plain", 400, "fast and refresh only"},
        {"partial with red", "/api/show?refresh=partial", file_text(pictures.chart_png), "image/png", 400,
         "black and white only"},
        {"text", "/api/show", "hello", "text/plain", 415, "not a PNG or JPEG"},
        {"GIF", "/api/preview", "GIF89a\x01\x00\x01\x00", "image/gif", 415, "not a PNG or JPEG"},
        {"form-encoded text", "/api/preview", "fit=cover", "application/x-www-form-urlencoded", 415, "not a PNG or JPEG"},
        {"truncated PNG", "/api/preview", photo.substr(0, photo.size() / 2), "image/png", 400, "ends too early"},
        {"no job", "/api/jobs/999", "", "", 404, "no job 999"},
        {"no history picture", "/api/history/77.png", "", "", 404, "no picture 77"},
        {"no page", "/etc/passwd", "", "", 404, "no such page"},
        {"a path in the id", "/api/history/..%2F..%2Fstate.json.png", "", "", 404, "no such page"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto res = c.type.empty() ? client->Get(c.path) : client->Post(c.path, c.body, c.type.c_str());
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, c.status) << res->body;
        EXPECT_EQ(res->get_header_value("Content-Type"), "application/json");
        EXPECT_NE(error_of(res).find(c.message), std::string::npos) << error_of(res);
    }
    // Only the head is sent, with a length one above the limit: 64 * 1024 + 1 = 65537. The answer
    // therefore has to come from Content-Length alone, since no body follows.
    const std::string over = answer_to_head(daemon->port, "POST /api/show HTTP/1.1\r\nHost: x\r\nContent-Length: 65537\r\n\r\n");
    // Searching backwards from position 0 can match only at the very start, so this reads as
    // "begins with". The same idiom is used for log and wire lines in these tests.
    EXPECT_EQ(over.rfind("HTTP/1.1 413", 0), 0U) << over;
    EXPECT_NE(over.find("{\"error\":\"the body is larger than 65536 bytes (--max-body)\"}"), std::string::npos) << over;
    // A bad option's message is epaper_show's own line.
    const auto res = client->Post("/api/preview?dither=lots", photo, "image/png");
    std::string show_says;
    // epaper_show refuses too: it gives no picture, and its complaint lands in show_says. The
    // daemon's message must sit word for word between the program's name and its pointer to
    // --help.
    EXPECT_EQ(show_preview(pictures.photo_png, {"--dither", "lots"}, &show_says), "");
    EXPECT_NE(show_says.find("epaper_show: " + error_of(res) + " (epaper_show --help"), std::string::npos)
        << error_of(res) << "\n" << show_says;
    EXPECT_TRUE(exited_with(daemon->stop(), 0));
}

// The slow panel is what makes this test possible: the second and third show must both arrive
// while the first is still refreshing. The second is then the waiting job, and the third takes its
// place.
TEST(DaemonApi, JobsGoThroughTheirStatesAndANewerShowSupersedesAWaitingOne) {
    auto daemon = start_daemon("api_states", {}, slow_panel_env());
    ASSERT_GT(daemon->port, 0) << daemon->log();
    auto client = daemon->client();
    const TestPictures& pictures = test_pictures();
    std::vector<std::uint64_t> ids;
    for (const std::string& file : {pictures.photo_png, pictures.chart_png, pictures.bw_png}) {
        const auto res = post_file(*client, "/api/show", file);
        ASSERT_TRUE(res);
        ASSERT_EQ(res->status, 202) << res->body;
        ids.push_back(nlohmann::json::parse(res->body)["id"].get<std::uint64_t>());
        // Waiting here before the second show is sent matters. Once the first job is refreshing it
        // no longer waits in the queue, so the second cannot supersede it.
        if (ids.size() == 1) {
            // The server answers while the first refresh runs: its state is seen.
            nlohmann::json json;
            // The lambda leaves its latest answer in json, so the checks below look at the same
            // snapshot that met the condition. A failed request leaves a null value, which is not
            // an object, and the poll goes on.
            ASSERT_TRUE(eventually([&] {
                const auto status = client->Get("/api/status");
                json = status ? nlohmann::json::parse(status->body) : nlohmann::json();
                return json.is_object() && json["state"] == "refreshing" && json["panel"] == "awake";
            }));
            EXPECT_EQ(job(*client, ids[0])["state"], "refreshing");
            EXPECT_EQ(json["job"]["id"], ids[0]);
            EXPECT_EQ(json["job"]["expected_ms"], 15000);
        }
    }
    // The second waited and the third replaced it.
    EXPECT_EQ(job(*client, ids[1])["state"], "superseded");
    // Read with job, not final_job: the second job must already be superseded, and name its
    // successor, soon after the third show was answered, while the first may still be refreshing.
    EXPECT_EQ(job(*client, ids[1])["message"], "superseded by job " + std::to_string(ids[2]));
    EXPECT_EQ(final_job(*client, ids[0])["state"], "shown");
    EXPECT_EQ(final_job(*client, ids[2])["state"], "shown");
    // Read once, with no polling, so the daemon has to be idle and the panel asleep by the time
    // the last job counts as shown.
    const auto status = nlohmann::json::parse(client->Get("/api/status")->body);
    EXPECT_EQ(status["state"], "idle");
    EXPECT_EQ(status["panel"], "asleep");
    EXPECT_EQ(status["last_refresh"]["job"], ids[2]);
    EXPECT_EQ(status["last_refresh"]["kind"], "full");
    // The measured refresh is what the next one is expected to take.
    EXPECT_GE(status["expected_ms"]["full"].get<int>(), kSlowRefreshMs);
    EXPECT_EQ(png_pixels(client->Get("/api/glass.png")->body), png_pixels(show_preview(pictures.bw_png, {})));
    // Each job has its line in the log.
    const std::string log = daemon->log();
    // The numbers are fixed because a fresh daemon counts its jobs from 1. The superseded line is
    // matched up to its newline, so nothing may follow the successor's id.
    for (const char* line : {"job 1 (http 127.0.0.1) shown: full refresh in", "job 2 (http 127.0.0.1) superseded by job 3\n",
                             "job 3 (http 127.0.0.1) shown"})
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
}

TEST(DaemonApi, ClearsPartialRefreshesAndHistoryShowAgain) {
    auto daemon = start_daemon("api_history");
    ASSERT_GT(daemon->port, 0) << daemon->log();
    auto client = daemon->client();
    const TestPictures& pictures = test_pictures();
    std::uint64_t last = 0;
    // 13 shows, the last three partial: the history keeps the last 12, newest first.
    for (int i = 0; i < 13; ++i) {
        // Shows 0 to 9 use the photo, even ones as full refreshes and odd ones as fast. Shows 10
        // to 12 use the black and white picture, as a partial refresh is refused for one with red.
        const bool partial = i >= 10;
        const auto res = post_file(*client, "/api/show", partial ? pictures.bw_png : pictures.photo_png,
                                   partial ? "refresh=partial" : i % 2 ? "fast=1" : "");
        ASSERT_TRUE(res);
        ASSERT_EQ(res->status, 202) << res->body;
        last = nlohmann::json::parse(res->body)["id"].get<std::uint64_t>();
        // Each job is waited for before the next is posted. Without that a waiting show would be
        // superseded, and fewer than 13 pictures would reach the history.
        ASSERT_EQ(final_job(*client, last)["state"], "shown");
    }
    const auto history = nlohmann::json::parse(client->Get("/api/history")->body);
    ASSERT_EQ(history.size(), 12U);
    EXPECT_EQ(history[0]["id"], last);
    // Entry k is show 12 - k. Entry 3 is show 9, odd and so fast; entry 4 is show 8, even and so
    // full. With ids 1 to 13, entry 11 has id 2, and id 1 has dropped out, hence the 404 below.
    EXPECT_EQ(history[11]["id"], last - 11);
    EXPECT_EQ(history[0]["refresh"], "partial");
    EXPECT_EQ(history[3]["refresh"], "fast");
    EXPECT_EQ(history[4]["refresh"], "full");
    const auto first_kept = client->Get("/api/history/" + std::to_string(last - 1) + ".png");
    ASSERT_EQ(first_kept->status, 200);
    EXPECT_EQ(png_pixels(first_kept->body), png_pixels(show_preview(pictures.bw_png, {})));
    EXPECT_EQ(client->Get("/api/history/" + std::to_string(last - 12) + ".png")->status, 404);

    // Shown again: the glass is that picture's.
    const auto again = client->Post("/api/history/" + std::to_string(last - 1) + "/show");
    ASSERT_EQ(again->status, 202) << again->body;
    const auto again_id = nlohmann::json::parse(again->body)["id"].get<std::uint64_t>();
    EXPECT_EQ(final_job(*client, again_id)["source"], "history " + std::to_string(last - 1));
    EXPECT_EQ(png_pixels(client->Get("/api/glass.png")->body), png_pixels(first_kept->body));

    const auto clear = client->Post("/api/clear?fast=1");
    ASSERT_EQ(clear->status, 202);
    const auto cleared = final_job(*client, nlohmann::json::parse(clear->body)["id"].get<std::uint64_t>());
    EXPECT_EQ(cleared["state"], "shown");
    EXPECT_EQ(cleared["kind"], "clear");
    const auto white = png_pixels(client->Get("/api/glass.png")->body);
    // 250 * 122 pixels of 4 bytes are 122000 bytes. The length is asserted first because the white
    // vector is built to the same size, and an empty picture would equal an empty vector.
    ASSERT_EQ(white.size(), 250U * 122 * 4);
    EXPECT_EQ(white, std::vector<std::uint8_t>(white.size(), 255));
    // The partial refreshes after the first (a full one: the panel had slept) ran as partial ones.
    EXPECT_TRUE(exited_with(daemon->stop(), 0));
    const std::string wire = file_text(daemon->out_dir() + "/wire.log");
    // On a failure only the last 3000 characters of the log are printed, or all of it when it is
    // shorter.
    EXPECT_NE(wire.find("refresh FF"), std::string::npos) << wire.substr(wire.size() > 3000 ? wire.size() - 3000 : 0);
}

TEST(DaemonApi, ServesThePageWithAPolicyThatAllowsOnlyItself) {
    auto daemon = start_daemon("api_page");
    ASSERT_GT(daemon->port, 0) << daemon->log();
    const auto page = daemon->client()->Get("/");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_EQ(page->get_header_value("Content-Type"), "text/html; charset=utf-8");
    EXPECT_EQ(page->body, file_text(EPD_PAGE_SOURCE));
    const std::string policy = page->get_header_value("Content-Security-Policy");
    EXPECT_NE(policy.find("default-src 'self'"), std::string::npos);
    EXPECT_NE(policy.find("connect-src 'self'"), std::string::npos);
    // Searching for plain "http" rules out both http: and https: sources anywhere in the policy,
    // so the page cannot be allowed a foreign host by either scheme.
    EXPECT_EQ(policy.find("http"), std::string::npos) << policy;
}

TEST(DaemonApi, QuietHoursHoldAJobUntilTheyEnd) {
    // Quiet from a minute ago for two hours: the job waits.
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // A whole day is added before the minute is taken off, so the value never goes below zero. At
    // 00:00 the start is (0 + 1440 - 1) % 1440 = 1439, or 23:59, and the end (1439 + 120) % 1440 =
    // 119, or 01:59: a span across midnight.
    const int start = (local.tm_hour * 60 + local.tm_min + 24 * 60 - 1) % (24 * 60), end = (start + 120) % (24 * 60);
    char quiet[32];
    std::snprintf(quiet, sizeof quiet, "%02d:%02d-%02d:%02d", start / 60, start % 60, end / 60, end % 60);
    auto daemon = start_daemon("api_quiet", {"--quiet", quiet});
    ASSERT_GT(daemon->port, 0) << daemon->log();
    auto client = daemon->client();
    const auto res = post_file(*client, "/api/show", test_pictures().photo_png);
    ASSERT_EQ(res->status, 202);
    // The 202 comes before the daemon need have looked at its queue, so the state is polled. Once
    // it is quiet, the job must still be listed as queued.
    ASSERT_TRUE(eventually([&] { return nlohmann::json::parse(client->Get("/api/status")->body)["state"] == "quiet"; }));
    const auto status = nlohmann::json::parse(client->Get("/api/status")->body);
    EXPECT_EQ(status["quiet_hours"], quiet);
    ASSERT_EQ(status["queue"].size(), 1U);
    EXPECT_EQ(status["queue"][0]["state"], "queued");
    // Stopped in the quiet hours: the waiting job is failed and said, the panel was never touched.
    EXPECT_TRUE(exited_with(daemon->stop(), 0));
    EXPECT_NE(daemon->log().find("job 1 (http 127.0.0.1) failed: epaperd stopped before the job began"),
              std::string::npos) << daemon->log();
    // The space after the word matters: the board's closing line holds "refreshes=", which must
    // not count as a refresh.
    EXPECT_EQ(file_text(daemon->out_dir() + "/wire.log").find("refresh "), std::string::npos);
}

}  // namespace
}  // namespace epaperd_test
