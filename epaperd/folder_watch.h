// --watch DIR: each PNG or JPEG closed after writing or moved into DIR
// (inotify IN_CLOSE_WRITE, IN_MOVED_TO) becomes a show with the options of
// DIR/epaperd.conf. Names starting with '.' and those of partial downloads
// (~, .part, .tmp, .crdownload at the end) are ignored. Files that come
// together (events no more than 200 ms apart) are one batch: only its last
// good picture is shown, and every file gets a log line.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "daemon_log.h"
#include "job_options.h"
#include "panel_worker.h"

namespace epaperd {

// Whether a name in the folder is left alone.
bool ignored_name(const std::string& name);

class FolderWatch {
public:
    // Throws std::runtime_error when DIR cannot be watched.
    FolderWatch(std::filesystem::path dir, std::size_t max_size, PanelWorker& worker, DaemonLog& log);
    ~FolderWatch();
    FolderWatch(const FolderWatch&) = delete;
    FolderWatch& operator=(const FolderWatch&) = delete;

    // Blocks in poll() until files come or stop() is called.
    void run();
    void stop();

private:
    void load_conf();
    void take_batch(const std::vector<std::string>& names);

    std::filesystem::path dir_;
    std::size_t max_size_;
    PanelWorker& worker_;
    DaemonLog& log_;
    JobOptions options_;
    int inotify_ = -1;
    int stop_ = -1;  // an eventfd
};

}  // namespace epaperd
