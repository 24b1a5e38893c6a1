// Reading a small text file through the doctor's open and close.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "doctor_system.h"

namespace epd_doctor::sys {

std::optional<std::string> read_text(const char* path) {
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::string text;
    char buffer[4096];
    constexpr std::size_t kLimit = 1 << 20;  // /proc/cpuinfo of a big machine is far below
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        text.append(buffer, static_cast<std::size_t>(got));
        if (text.size() > kLimit) break;
    }
    close(fd);
    return text;
}

}  // namespace epd_doctor::sys
