// The out directory of a run and the names of the pictures in it.
#pragma once

#include <sys/types.h>

#include <string>

namespace vboard::detail {

inline constexpr const char* kWireLogName = "wire.log";
inline constexpr const char* kContactSheetName = "contact-sheet.png";
// The lock file that a run holds in its out directory.
inline constexpr const char* kLockName = ".virtual-board.lock";

// "refresh-001.png" for the first refresh, three digits at least.
std::string refresh_png_name(int number);

// Removes the pictures of an earlier run (refresh PNGs, contact sheet, and
// the temporary files of pictures whose run was killed while writing them)
// from `dir`; other files stay.
void remove_earlier_pictures(const std::string& dir);

// The name of the board's own file in the out directory `dir` (wire.log, a
// refresh PNG, the contact sheet, the lock file) that `path` names, by its
// path (made absolute, symbolic links of its existing part followed) or,
// for wire.log, by its inode; empty if none.
std::string out_dir_file_named_by(const std::string& dir, const std::string& path);

// Whether `a` and `b` name one file, by path as above or by inode; /dev/null
// is no file of its own.
bool same_file(const std::string& a, const std::string& b);

// One run at a time in an out directory: the run holds an exclusive flock on
// a lock file in it for as long as it runs. The kernel lets it go when the
// process ends, however it ends; an orderly end also removes the file, and
// so does a signal that ends the process at once (abrupt_end.h).
class OutDirLock {
  public:
    OutDirLock() = default;
    OutDirLock(const OutDirLock&) = delete;
    OutDirLock& operator=(const OutDirLock&) = delete;
    ~OutDirLock() { release(); }

    // Makes `dir` if it is missing and takes its lock. False, with `reason`
    // ("Permission denied", "another run holds it"), if the directory cannot
    // be used or another run holds it.
    bool take(const std::string& dir, std::string& reason);
    // Removes the lock file and lets the lock go; nothing if none is held.
    // In a forked child the lock is its parent's: the child only closes its
    // copy of the descriptor, which leaves the file and the lock in place.
    void release();

  private:
    int fd_ = -1;
    pid_t owner_ = 0;  // the process that took it
    std::string path_;
};

}  // namespace vboard::detail
