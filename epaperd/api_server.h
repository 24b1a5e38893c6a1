// epaperd's HTTP server (cpp-httplib): the page at /, the JSON API under
// /api/, the server-sent events. Every error is a status and a JSON body
// {"error": "one message"}.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "change_signal.h"
#include "daemon_log.h"
#include "panel_worker.h"
#include "state_store.h"

namespace httplib {
class Server;
}

namespace epaperd {

struct ServerConfig {
    std::string host = "127.0.0.1";
    int port = 8080;  // 0: a free one
    std::size_t max_body = 20 * 1024 * 1024;
    int read_timeout_s = 10;
    std::optional<std::string> token;  // required on every /api/ request when set
};

// The page's Content-Security-Policy: itself only, its inline script and style, pictures from blobs.
inline constexpr const char* kPagePolicy =
    "default-src 'self'; img-src 'self' data: blob:; style-src 'self' 'unsafe-inline'; "
    "script-src 'self' 'unsafe-inline'; connect-src 'self'; frame-ancestors 'none'; base-uri 'none'; "
    "form-action 'self'";

class ApiServer {
public:
    ApiServer(ServerConfig config, PanelWorker& worker, StateStore& state, DaemonLog& log, ChangeSignal& changes);
    ~ApiServer();
    ApiServer(const ApiServer&) = delete;
    ApiServer& operator=(const ApiServer&) = delete;

    // Binds the address; returns the port, or -1 when it cannot be bound.
    int bind();
    // Answers requests until stop().
    void run();
    void stop();

private:
    void add_routes();

    ServerConfig config_;
    PanelWorker& worker_;
    StateStore& state_;
    DaemonLog& log_;
    ChangeSignal& changes_;
    std::unique_ptr<httplib::Server> server_;
    std::atomic<int> streams_{0};
};

}  // namespace epaperd
