/*
 * Serves the web page and the JSON API, turning requests into jobs for the panel worker. The
 * pre-routing handler checks the token and the body's headers before a route runs; a picture is
 * then decoded on the request's own thread, handed to the worker and answered with 202 and a job
 * URL, not with the outcome. Event streams wait on the shared change signal and send the worker's
 * state when it moves. The constructor adds the routes; bind has to succeed before run, and stop
 * ends both the streams and the server.
 */
#include "api_server.h"

#include <httplib.h>
#include <sys/socket.h>

#include <algorithm>
#include <charconv>

#include "access_token.h"
#include "picture_input.h"
#include "web_page.h"

namespace epaperd {

namespace {

// Threads for connections: a connection holds one while it is kept alive.
constexpr int kThreads = 128;
// With 128 threads this leaves at least 112 for ordinary requests, however many pages are open.
constexpr int kMostStreams = 16;  // event streams at once, each holding a thread
// The limit given to wait_past: a stream with nothing new to say writes a keep-alive line after
// this long.
constexpr auto kKeepAlive = std::chrono::seconds(15);

// The body set here is also what keeps the error handler in add_routes from putting its own text
// in place of the message.
void fail(httplib::Response& res, int status, const std::string& message) {
    res.status = status;
    res.set_header("Cache-Control", "no-store");
    res.set_content(nlohmann::json{{"error", message}}.dump() + "\n", "application/json");
}

void answer(httplib::Response& res, int status, const nlohmann::json& json) {
    res.status = status;
    res.set_header("Cache-Control", "no-store");
    res.set_content(json.dump() + "\n", "application/json");
}

void answer_png(httplib::Response& res, const std::vector<std::uint8_t>& png) {
    res.set_header("Cache-Control", "no-store");
    res.set_content(std::string(png.begin(), png.end()), "image/png");
}

// The id in a path's digits (the routes take \d{1,19}); 0 names no job.
std::uint64_t id_of(const std::string& digits) {
    // Nineteen digits cannot overflow: the largest, 9,999,999,999,999,999,999, is below the 64-bit
    // limit of about 18.4 times 10 to the 18th.
    std::uint64_t id = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), id);
    return ec == std::errc() && end == digits.data() + digits.size() ? id : 0;
}

// The options in the request's own query: httplib's params also take the
// fields of a form-encoded body, which are not options.
bool query_options(const httplib::Request& req, bool refresh_only, JobOptions& options, httplib::Response& res) {
    // For "/api/show?refresh=full" the query is "refresh=full"; without a question mark it is
    // empty. On false the 400 answer is already in `res`, so the caller just returns.
    const std::size_t mark = req.target.find('?');
    const std::string_view query = mark == std::string::npos ? std::string_view() : std::string_view(req.target).substr(mark + 1);
    std::string error;
    if (set_query_options(options, query, refresh_only, error)) return true;
    fail(res, 400, error);
    return false;
}

nlohmann::json given_json(const JobOptions& options) {
    // Starts as an object, so that a request without options is recorded as {} and not as null.
    nlohmann::json json = nlohmann::json::object();
    for (const auto& [name, value] : options.given) json[name] = value;
    return json;
}

// The picture's bytes: the body, or from a multipart form its part named
// "file", else its first part with a file name.
const std::string* picture_bytes(const httplib::Request& req) {
    // The pointer leads into the request and is valid only as long as it; null means a form
    // without a file part.
    if (!req.is_multipart_form_data()) return &req.body;
    if (req.has_file("file")) return &req.files.find("file")->second.content;
    for (const auto& [name, part] : req.files)
        if (!part.filename.empty()) return &part.content;
    return nullptr;
}

std::string event_text(const char* event, const nlohmann::json& data) {
    // The blank line ends an event. dump() without indentation writes one line and escapes line
    // breaks inside strings, so a single data line holds the whole JSON.
    return std::string("event: ") + event + "\ndata: " + data.dump() + "\n\n";
}

}  // namespace

ApiServer::ApiServer(ServerConfig config, PanelWorker& worker, StateStore& state, DaemonLog& log,
                     ChangeSignal& changes)
    : config_(std::move(config)), worker_(worker), state_(state), log_(log), changes_(changes),
      server_(std::make_unique<httplib::Server>()) {
    // From here on the settings are read from config_, as `config` has been moved from. The routes
    // capture `this`, so the object must stay where it is while the server runs.
    httplib::Server& svr = *server_;
    svr.new_task_queue = [] { return new httplib::ThreadPool(kThreads); };
    svr.set_payload_max_length(config_.max_body);
    svr.set_read_timeout(config_.read_timeout_s, 0);
    svr.set_write_timeout(config_.read_timeout_s, 0);
    // An idle kept-alive connection holds a thread: a second at most.
    svr.set_keep_alive_timeout(1);
    add_routes();
}

// Defined here because destroying the unique_ptr needs the complete httplib::Server.
ApiServer::~ApiServer() = default;

// Returns the port in use, which for a configured 0 is the one the system chose, or -1 when
// binding fails.
int ApiServer::bind() {
    int listening = -1;
    // The callback is how the listening descriptor gets out of the library. It replaces httplib's
    // own option setter, hence the call to the default one first.
    server_->set_socket_options([&listening](int fd) {
        httplib::default_socket_options(fd);
        listening = fd;
    });
    const int port = config_.port == 0 ? server_->bind_to_any_port(config_.host)
                                       : (server_->bind_to_port(config_.host, config_.port) ? config_.port : -1);
    // The library listens with a backlog of 5, which makes a crowd of clients
    // wait a second for the SYN's retry; Linux takes a second listen() as the new backlog.
    if (port > 0 && listening >= 0) ::listen(listening, SOMAXCONN);
    return port;
}

// Blocks until stop() is called from another thread.
void ApiServer::run() { server_->listen_after_bind(); }

// The signal closes first: that wakes the streams waiting in wait_past, which then end and free
// their threads. Otherwise the server's shut-down could wait for them up to the keep-alive time.
void ApiServer::stop() {
    changes_.close();
    server_->stop();
}

// Handlers run on the pool's threads, several at a time, so what belongs to one request stays in
// locals or in its own shared state. Local lambdas and max_body are captured by value because the
// handlers outlive this call.
void ApiServer::add_routes() {
    httplib::Server& svr = *server_;
    const std::size_t max_body = config_.max_body;

    // Handled means the response is complete and no route runs; Unhandled lets the request go on.
    // The token is tested first, so a caller without it gets 401 whatever the body. Paths outside
    // /api/, such as the page itself, need no token.
    svr.set_pre_routing_handler([this, max_body](const httplib::Request& req, httplib::Response& res) {
        if (config_.token && req.path.rfind("/api/", 0) == 0 &&
            !bearer_matches(req.get_header_value("Authorization"), *config_.token)) {
            res.set_header("WWW-Authenticate", "Bearer");
            fail(res, 401, "this needs the token: Authorization: Bearer TOKEN");
            return httplib::Server::HandlerResponse::Handled;
        }
        // Refused from the headers, before a byte of the body is read.
        const std::string length = req.get_header_value("Content-Length");
        std::size_t declared = 0;
        const auto [end, ec] = std::from_chars(length.data(), length.data() + length.size(), declared);
        // A missing length passes, since a GET has none. "12x" stops the parse early and a number
        // too large for size_t sets ec; both are refused like an oversized body. A length equal to
        // max_body is accepted.
        if (!length.empty() && (ec != std::errc() || end != length.data() + length.size() || declared > max_body)) {
            // The body stays unread, and on a reused connection its bytes would be taken for the
            // next request.
            res.set_header("Connection", "close");
            fail(res, 413, "the body is larger than " + std::to_string(max_body) + " bytes (--max-body)");
            return httplib::Server::HandlerResponse::Handled;
        }
        // A chunked body has no length to refuse it by; the library would take it whole.
        if (req.has_header("Transfer-Encoding")) {
            res.set_header("Connection", "close");
            fail(res, 411, "send the body with a Content-Length (curl --data-binary @FILE does), not chunked");
            return httplib::Server::HandlerResponse::Handled;
        }
        const std::string encoding = req.get_header_value("Content-Encoding");
        // Content-Length counts the bytes as sent, so the size check above says nothing of what a
        // compressed body would unpack to.
        if (!encoding.empty() && encoding != "identity") {
            res.set_header("Connection", "close");
            fail(res, 415, "a compressed body (Content-Encoding: " + encoding + ") is not taken: send the PNG or JPEG as it is");
            return httplib::Server::HandlerResponse::Handled;
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });
    svr.set_error_handler(httplib::Server::HandlerWithResponse([max_body](const httplib::Request&,
                                                                          httplib::Response& res) {
        // Answers already written by fail() are kept; what remains are errors the library raised
        // itself, such as an unknown path, which get the same JSON form.
        if (!res.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
        if (res.status == 413) {
            fail(res, 413, "the body is larger than " + std::to_string(max_body) + " bytes (--max-body)");
        } else {
            fail(res, res.status, res.status == 404 ? "no such page or resource" : "HTTP " + std::to_string(res.status));
        }
        return httplib::Server::HandlerResponse::Handled;
    }));
    svr.set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr error) {
        std::string what = "unknown error";
        try {
            // Rethrowing is the way to reach the type behind an exception_ptr; something not
            // derived from std::exception keeps "unknown error".
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            what = e.what();
        } catch (...) {
        }
        fail(res, 500, what);
    });
    svr.set_logger([this](const httplib::Request& req, const httplib::Response& res) {
        log_.detail(req.method + " " + req.path + " " + std::to_string(res.status) + " from " + req.remote_addr);
    });

    svr.Get("/", [](const httplib::Request&, httplib::Response& res) {
        res.set_header("Content-Security-Policy", kPagePolicy);
        res.set_header("X-Content-Type-Options", "nosniff");
        res.set_header("Referrer-Policy", "no-referrer");
        res.set_header("Cache-Control", "no-cache");
        res.set_content(std::string(web_page_html()), "text/html; charset=utf-8");
    });

    // show and preview: the same input and options; preview answers the glass's PNG at once.
    const auto take_picture = [](const httplib::Request& req, httplib::Response& res, JobOptions& options,
                                 Decoded& decoded) {
        // Options come before the picture because decoding uses them. Whenever this lambda returns
        // false, `res` already holds the error.
        if (!query_options(req, false, options, res)) return false;
        const std::string* body = picture_bytes(req);
        if (body == nullptr) {
            fail(res, 400, "the form has no file part");
            return false;
        }
        decoded = decode_picture(std::vector<std::uint8_t>(body->begin(), body->end()), options);
        if (!decoded.ok) fail(res, decoded.status, decoded.message);
        return decoded.ok;
    };
    const auto submit = [this](httplib::Response& res, JobRequest job) {
        const Submitted submitted = worker_.submit(std::move(job));
        if (!submitted.accepted) {
            fail(res, 503, submitted.refusal);
            return;
        }
        // Job 7 is answered with /api/jobs/7, where the client can ask how it went.
        const std::string url = "/api/jobs/" + std::to_string(submitted.id);
        res.set_header("Location", url);
        answer(res, 202, {{"id", submitted.id}, {"state", "queued"}, {"url", url}});
    };
    svr.Post("/api/show", [take_picture, submit](const httplib::Request& req, httplib::Response& res) {
        JobOptions options;
        Decoded decoded;
        if (!take_picture(req, res, options, decoded)) return;
        submit(res, {JobKind::Show, options.refresh, std::move(decoded.picture), given_json(options),
                     "http " + req.remote_addr});
    });
    svr.Post("/api/preview", [take_picture](const httplib::Request& req, httplib::Response& res) {
        JobOptions options;
        Decoded decoded;
        // Stops short of the worker: a preview makes no job and leaves the glass alone.
        if (take_picture(req, res, options, decoded)) answer_png(res, decoded.picture.png());
    });
    svr.Post("/api/clear", [submit](const httplib::Request& req, httplib::Response& res) {
        JobOptions options;
        // The `true` asks for the refresh option alone, as there is no picture for the others to
        // act on; the job carries an empty Picture.
        if (!query_options(req, true, options, res)) return;
        submit(res, {JobKind::Clear, options.refresh, epaper::Picture(), given_json(options), "http " + req.remote_addr});
    });
    svr.Get(R"(/api/jobs/(\d{1,19}))", [this](const httplib::Request& req, httplib::Response& res) {
        const auto job = worker_.job_json(id_of(req.matches[1]));
        job ? answer(res, 200, *job) : fail(res, 404, "no job " + std::string(req.matches[1]));
    });
    svr.Get("/api/status", [this](const httplib::Request&, httplib::Response& res) {
        answer(res, 200, worker_.status_json());
    });
    svr.Get("/api/glass.png", [this](const httplib::Request&, httplib::Response& res) {
        // The version is read before the picture. If the glass changes in between, a newer picture
        // goes out under an older number, and the client fetches again; the other order could pass
        // an old picture off as the new one.
        res.set_header("X-Glass-Version", std::to_string(state_.glass_version()));
        answer_png(res, state_.glass_png());
    });
    svr.Get("/api/history", [this](const httplib::Request&, httplib::Response& res) {
        nlohmann::json list = nlohmann::json::array();
        for (const auto& h : state_.history()) {  // newest first
            nlohmann::json entry = nlohmann::json::object();
            entry["id"] = h.id;
            entry["shown_at"] = h.shown_at;
            entry["refresh"] = h.refresh;
            entry["options"] = h.options;
            entry["png"] = "/api/history/" + std::to_string(h.id) + ".png";
            // Putting each entry at the front reverses the store's order: 3, 4, 5 goes out as 5,
            // 4, 3.
            list.insert(list.begin(), entry);
        }
        answer(res, 200, list);
    });
    svr.Get(R"(/api/history/(\d{1,19})\.png)", [this](const httplib::Request& req, httplib::Response& res) {
        const auto png = state_.history_png(id_of(req.matches[1]));
        png ? answer_png(res, *png) : fail(res, 404, "no picture " + std::string(req.matches[1]) + " in the history");
    });
    svr.Post(R"(/api/history/(\d{1,19})/show)", [this, submit](const httplib::Request& req, httplib::Response& res) {
        const std::uint64_t id = id_of(req.matches[1]);
        const auto png = state_.history_png(id);
        std::string refresh = "full";
        nlohmann::json options = nlohmann::json::object();
        // Takes over the refresh and options of the entry shown before; "full" and an empty object
        // stand if no entry has this id.
        for (const auto& h : state_.history())
            if (h.id == id) refresh = h.refresh, options = h.options;
        if (!png) return fail(res, 404, "no picture " + std::string(req.matches[1]) + " in the history");
        // The glass's own PNG: libepaper keeps a picture of the three inks pixel for pixel.
        JobOptions job;
        std::string error;
        // Refresh is the one option set for decoding. The others shaped the stored picture when it
        // was first shown, so they travel with the job only as its record.
        set_job_option(job, "refresh", refresh, error);
        Decoded decoded = decode_picture(*png, job);
        // A 500, not a 400: the picture comes from the daemon's own history, not from the client.
        if (!decoded.ok) return fail(res, 500, "the history's picture " + std::string(req.matches[1]) + ": " + decoded.message);
        submit(res, {JobKind::Show, job.refresh, std::move(decoded.picture), options,
                     "history " + std::string(req.matches[1])});
    });
    svr.Get("/api/events", [this](const httplib::Request&, httplib::Response& res) {
        // Counted before the test, so that requests arriving together cannot all take the last
        // place. With 16 streams open the next makes 17, is refused and gives its count back.
        if (++streams_ > kMostStreams) {
            --streams_;
            return fail(res, 503, "too many event streams at once (" + std::to_string(kMostStreams) + ")");
        }
        res.set_header("Cache-Control", "no-store");
        struct Stream {
            // `seen` is the last change version reported, `glass` the last glass version sent.
            std::uint64_t seen = 0, glass = 0;
            bool started = false;
        };
        // Shared, because the provider runs after this handler has returned and httplib may copy
        // the function that holds it.
        auto stream = std::make_shared<Stream>();
        res.set_chunked_content_provider(
            "text/event-stream",
            [this, stream](std::size_t, httplib::DataSink& sink) {
                // The first call sends the state and the glass as they are.
                const bool first = !stream->started;
                if (first) {
                    stream->started = true;
                    // Read before the status below is taken: a change in between makes the next
                    // wait return at once and the state is sent again, instead of being missed.
                    stream->seen = changes_.version();
                } else {
                    const std::uint64_t now = changes_.wait_past(stream->seen, kKeepAlive);
                    if (changes_.closed()) return false;
                    // Nothing changed within the wait. A line that starts with a colon is a
                    // comment that event clients ignore; 14 is its length with both line breaks. A
                    // failed write returns false and ends the stream.
                    if (now == stream->seen) return sink.write(": keep-alive\n\n", 14);
                    stream->seen = now;
                }
                const nlohmann::json status = worker_.status_json();
                std::string text = event_text("state", status);
                // Taken from the status being sent, so the two events agree on the version.
                const std::uint64_t glass = status["glass_version"].get<std::uint64_t>();
                // With the glass at 4 before and after, only the state goes out; at 5 a glass
                // event follows with ?v=5, a new URL that makes the browser load the picture
                // again.
                if (first || glass != stream->glass) {
                    text += event_text("glass", {{"version", glass}, {"url", "/api/glass.png?v=" + std::to_string(glass)}});
                    stream->glass = glass;
                }
                return sink.write(text.data(), text.size());
            },
            [this](bool) { --streams_; });
    });
}

}  // namespace epaperd
