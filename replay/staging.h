// The replay's staging directory: the files are written there as the capture
// is read and moved into the out directory at the end, so that a bad or
// interrupted capture leaves nothing. It is made inside the out directory
// when that exists (".replay-PID"), else beside it (".OUT.replay-PID"), on the
// same file system either way, so that its files move in by renaming.
//
// A run holds an exclusive flock on its staging directory; one that was
// killed (SIGKILL, a crash) leaves its directory unlocked, and the next run
// into the same out directory removes it.
#pragma once

#include <string>

namespace epd_replay {

// Why `out` cannot be the out directory of a replay of `capture`, empty if it
// can: it is something other than a directory, or a file the replay writes
// or removes there is the capture itself (by its path or its inode).
std::string out_dir_refusal(const std::string& out, const std::string& capture);

class Staging {
  public:
    Staging() = default;
    Staging(const Staging&) = delete;
    Staging& operator=(const Staging&) = delete;
    ~Staging() { discard(); }

    // Makes and locks the staging directory for `out`, after removing the
    // ones that killed runs left there; false with the reason in `error`.
    bool make(const std::string& out, std::string& error);
    const std::string& path() const { return path_; }
    // With the out directory's lock: removes the pictures of an earlier run
    // from it and moves every staged file in; then removes the staging
    // directory. False with the reason ("another run holds it", or the file
    // that did not move and why): what did not move is removed with it.
    bool move_into(const std::string& out, std::string& error);
    // Removes the staging directory and all in it.
    void discard();

  private:
    std::string path_;
    int lock_fd_ = -1;
};

}  // namespace epd_replay
