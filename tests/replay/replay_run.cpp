/*
 * Runs replay_main in the calling process while descriptors 1 and 2 point at files, then returns
 * its exit code with both texts. Each Caught saves the old descriptor and puts the file in its
 * place, and release() puts the descriptor back and reads the file. The two file helpers read and
 * write whole texts for the tests.
 */
#include "replay_run.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "replay.h"
#include "test_files.h"

namespace replay_test {

namespace {

// Standard output or error into a file for as long as it lives.
class Caught {
  public:
    Caught(int fd, std::FILE* stream, const std::string& path) : fd_(fd), stream_(stream), path_(path) {
        // Text still buffered from earlier would otherwise be written into the capture file.
        std::fflush(stream_);
        saved_ = ::dup(fd_);
        const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(file, fd_);
        ::close(file);
    }
    std::string release() {
        // The buffer has to be emptied while the descriptor still leads to the file, or its tail
        // would be missing from the result.
        std::fflush(stream_);
        ::dup2(saved_, fd_);
        ::close(saved_);
        return epd_test::read_file(path_);
    }

  private:
    int fd_;
    std::FILE* stream_;
    std::string path_;
    int saved_ = -1;
};

}  // namespace

std::vector<std::string> ReplayRun::out_lines() const { return epd_test::split_lines(out); }

ReplayRun run_replay(const std::vector<std::string>& args) {
    ReplayRun run;
    // The process id in the name keeps test processes that share the directory from truncating
    // each other's capture.
    Caught out(1, stdout, epd_test::tmp_dir() + "replay-stdout-" + std::to_string(::getpid()) + ".txt");
    Caught err(2, stderr, epd_test::tmp_dir() + "replay-stderr-" + std::to_string(::getpid()) + ".txt");
    run.code = epd_replay::replay_main(args);
    run.err = err.release();
    run.out = out.release();
    return run;
}

bool write_file(const std::string& path, const std::string& text) {
    std::ofstream file(path, std::ios::binary);
    file << text;
    return static_cast<bool>(file);
}

std::vector<std::string> lines_starting(const std::string& path, std::initializer_list<const char*> prefixes) {
    std::vector<std::string> out;
    for (const std::string& line : epd_test::split_lines(epd_test::read_file(path)))
        for (const char* prefix : prefixes)
            if (line.rfind(prefix, 0) == 0) out.push_back(line);
    return out;
}

}  // namespace replay_test
