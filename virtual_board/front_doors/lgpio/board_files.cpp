// The board's own /proc/cpuinfo, device-tree model and spidev buffer size
// (/sys/module/spidev/parameters/bufsiz) for a program that
// links the lgpio stand-in, as the kernel front door shows them to a program
// on the real lgpio: the linker's --wrap (vboard_lgpio's link options) sends
// the program's popen and fopen here.
//
// A command given to popen that names one of those files gets, in its place,
// /dev/fd/N: a memory file holding the board's text, inherited by the shell
// and everything it starts (so `cat /proc/cpuinfo | grep 'Pi 5'`, the
// programs' Raspberry Pi 5 test, reads the board played, not this machine).
// fopen of one of them for reading opens such a memory file. Every other
// command and path goes to the C library unchanged.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "played_board.h"

extern "C" {
FILE* __real_popen(const char* command, const char* mode);
FILE* __real_fopen(const char* path, const char* mode);
FILE* __real_fopen64(const char* path, const char* mode);
FILE* __wrap_popen(const char* command, const char* mode);
FILE* __wrap_fopen(const char* path, const char* mode);
FILE* __wrap_fopen64(const char* path, const char* mode);
}

namespace {

constexpr std::string_view kTextPaths[] = {"/proc/cpuinfo", "/proc/device-tree/model",
                                           "/sys/firmware/devicetree/base/model",
                                           "/sys/module/spidev/parameters/bufsiz"};

// A memory file holding `text`, read from its start; -1 with errno set.
int text_file(std::string_view text, bool close_on_exec) {
    const int fd = memfd_create("virtual-board-text", close_on_exec ? MFD_CLOEXEC : 0);
    if (fd < 0) return -1;
    if (write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size()) || lseek(fd, 0, SEEK_SET) != 0) {
        const int error = errno;
        close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

FILE* open_text(const char* path, const char* mode, FILE* (*pass_on)(const char*, const char*)) {
    const std::string_view text = path ? played_board::text_file(path) : std::string_view();
    if (text.data() == nullptr || mode == nullptr || mode[0] != 'r') return pass_on(path, mode);
    played_board::warn_unknown_board();
    const int fd = text_file(text, true);
    if (fd < 0) return nullptr;
    FILE* file = fdopen(fd, "r");
    if (file == nullptr) {
        const int error = errno;
        close(fd);
        errno = error;
    }
    return file;
}

}  // namespace

extern "C" FILE* __wrap_popen(const char* command, const char* mode) {
    if (command == nullptr) return __real_popen(command, mode);
    std::string replaced = command;
    std::vector<int> files;  // the memory files the shell inherits, closed here once it has them
    for (const std::string_view path : kTextPaths) {
        for (std::size_t at = replaced.find(path); at != std::string::npos; at = replaced.find(path, at)) {
            if (files.empty()) played_board::warn_unknown_board();
            const int fd = text_file(played_board::text_file(path), false);
            if (fd < 0) {
                const int error = errno;
                for (const int open_fd : files) close(open_fd);
                errno = error;
                return nullptr;
            }
            files.push_back(fd);
            const std::string name = "/dev/fd/" + std::to_string(fd);
            replaced.replace(at, path.size(), name);
            at += name.size();
        }
    }
    FILE* pipe = __real_popen(replaced.c_str(), mode);
    const int error = errno;
    for (const int fd : files) close(fd);
    errno = error;
    return pipe;
}

extern "C" FILE* __wrap_fopen(const char* path, const char* mode) { return open_text(path, mode, __real_fopen); }

extern "C" FILE* __wrap_fopen64(const char* path, const char* mode) { return open_text(path, mode, __real_fopen64); }
