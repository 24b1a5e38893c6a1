// epaperd: owns the panel and shows on it what comes over HTTP and into a
// watched folder, one job at a time on the panel's own thread.
//
// Exit statuses: 0 after a stop by SIGTERM, SIGINT or SIGHUP (the job under
// way ends, a waiting one is failed, the panel sleeps); 1 when the panel's link or the address
// cannot be set up; 2 for a bad command line, state directory or token. A
// second signal ends the program at once.
#include <pthread.h>
#include <signal.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <thread>

#include <epaper/epaper.hpp>

#include "access_token.h"
#include "api_server.h"
#include "command_line.h"
#include "file_size_signal.h"
#include "folder_watch.h"
#include "panel_worker.h"
#include "state_store.h"

namespace {

constexpr int kExitStopped = 0;
constexpr int kExitSetup = 1;
constexpr int kExitUsage = 2;

int refuse(const std::string& line, int status = kExitUsage) {
    std::fprintf(stderr, "epaperd: %s\n", line.c_str());
    return status;
}

const char* signal_name(int signal) {
    switch (signal) {
        case SIGTERM: return "SIGTERM";
        case SIGINT: return "SIGINT";
        default: return "SIGHUP";
    }
}

}  // namespace

int main(int argc, char** argv) {
    epd_host::turn_file_size_signal_into_error();
    epaperd::DaemonOptions options;
    std::string error;
    const std::span<const char* const> args(argv + 1, static_cast<std::size_t>(argc > 0 ? argc - 1 : 0));
    if (!epaperd::parse_command_line(args, options, error)) return refuse(error + " (epaperd --help shows the usage)");
    if (options.help) {
        std::fputs(epaperd::usage_text().c_str(), stdout);
        return 0;
    }
    if (options.version) {
        std::puts("epaperd " EPD_DAEMON_VERSION);
        return 0;
    }
    const std::string state_dir = options.state_dir.empty() ? epaperd::default_state_dir() : options.state_dir;
    if (state_dir.empty()) return refuse("no state directory: give --state DIR (or set XDG_STATE_HOME or HOME)");

    // Every thread starts with the stop signals blocked; the main thread takes them in sigwait.
    sigset_t stops;
    sigemptyset(&stops);
    for (int s : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&stops, s);
    pthread_sigmask(SIG_BLOCK, &stops, nullptr);
    signal(SIGPIPE, SIG_IGN);

    std::optional<epaperd::StateStore> state;
    try {
        state.emplace(state_dir);
    } catch (const std::exception& e) {
        return refuse(e.what());
    }
    std::optional<epaperd::TokenSource> token;
    if (!options.token_file.empty()) {
        token = epaperd::read_token_file(options.token_file, error);
        if (!token) return refuse(error);
    } else if (!epaperd::is_loopback(options.host)) {
        token = epaperd::state_token(state_dir, error);
        if (!token) return refuse("listening on " + options.host + " needs a token, and none could be had: " + error);
    }

    epaper::PanelConfig config;
    config.busy_limit = std::chrono::milliseconds(EPD_BUSY_TIMEOUT_MS);
    config.full_refresh_every = options.full_refresh_every;
    std::optional<epaper::Panel> panel;
    try {
        panel.emplace(config);
    } catch (const epaper::Error& e) {
        return refuse(std::string(e.what()) + "; nothing was sent", kExitSetup);
    }

    epaperd::DaemonLog log(options.verbose);
    epaperd::ChangeSignal changes;
    epaperd::PanelWorker worker(std::move(*panel), *state, log, changes, options.quiet);
    epaperd::ServerConfig server_config{options.host, options.port, options.max_body, options.read_timeout_s,
                                        token ? std::optional<std::string>(token->token) : std::nullopt};
    epaperd::ApiServer server(server_config, worker, *state, log, changes);
    const int port = server.bind();
    if (port <= 0) return refuse("cannot listen on " + options.host + ":" + std::to_string(options.port), kExitSetup);
    const bool v6 = options.host.find(':') != std::string::npos;
    log.line("listening on http://" + (v6 ? "[" + options.host + "]" : options.host) + ":" + std::to_string(port) +
             "/ (state in " + state_dir + (token ? ", token required" : "") + ")");
    if (token && token->made)
        log.line("the API's token, made into " + state_dir + "/token and shown this once: " + token->token);

    std::unique_ptr<epaperd::FolderWatch> watch;
    if (!options.watch_dir.empty()) {
        try {
            watch = std::make_unique<epaperd::FolderWatch>(options.watch_dir, options.max_body, worker, log);
        } catch (const std::exception& e) {
            return refuse(e.what());
        }
        log.line("watching " + options.watch_dir);
    }

    std::thread worker_thread([&] { worker.run(); });
    std::thread server_thread([&] { server.run(); });
    std::thread watch_thread;
    if (watch) watch_thread = std::thread([&] { watch->run(); });

    int signal = 0;
    while (sigwait(&stops, &signal) != 0) {
    }
    // A second signal ends the program at once: its default action.
    for (int s : {SIGTERM, SIGINT, SIGHUP}) ::signal(s, SIG_DFL);
    pthread_sigmask(SIG_UNBLOCK, &stops, nullptr);
    // The job under way ends whole: its refresh is the busy wait a stop would
    // let run anyway (libepaper's request_stop waits for it), and the few
    // milliseconds before it are not worth a failed job.
    log.line(std::string(signal_name(signal)) + ": stopping once the refresh under way ends");
    if (watch) {
        watch->stop();
        watch_thread.join();
    }
    worker.stop();
    worker_thread.join();
    server.stop();
    server_thread.join();
    return kExitStopped;
}
