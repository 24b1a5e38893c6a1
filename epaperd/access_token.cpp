/*
 * Supplies the API's token and checks requests against it. state_token passes an existing
 * STATE/token through read_token_file, so a token made on an earlier run meets the same mode and
 * format checks as a file the user names; without one it makes and stores a new token.
 * bearer_matches then compares a request's header with that string.
 */
#include "access_token.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>

namespace epaperd {

namespace fs = std::filesystem;

std::optional<TokenSource> read_token_file(const fs::path& file, std::string& error) {
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0) {
        error = file.string() + ": " + std::strerror(errno);
        return std::nullopt;
    }
    // One permission bit for group or others is enough to refuse: mode 0640 fails, and the three
    // shifts print it as 640.
    if ((info.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        error = file.string() + ": the token file is open to others (mode " +
                std::to_string((info.st_mode >> 6) & 7) + std::to_string((info.st_mode >> 3) & 7) +
                std::to_string(info.st_mode & 7) + "): chmod 600 it";
        return std::nullopt;
    }
    std::ifstream in(file);
    std::string line;
    // A file that cannot be opened or is empty leaves an empty line, which the length test below
    // refuses.
    if (!in || !std::getline(in, line)) line.clear();
    if (!line.empty() && line.back() == '\r') line.pop_back();
    bool printable = true;
    // Bytes above 127 fail as well: where char is signed they are negative and so below the space.
    for (char c : line) printable = printable && c > ' ' && c < 127;
    if (line.size() < 16 || !printable) {
        error = file.string() + ": the token must be one line of at least 16 printable characters, no spaces";
        return std::nullopt;
    }
    return TokenSource{line, false};
}

std::optional<TokenSource> state_token(const fs::path& state_dir, std::string& error) {
    const fs::path file = state_dir / "token";
    if (fs::exists(file)) return read_token_file(file, error);
    unsigned char random[32];
    if (::getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
        error = std::string("no random bytes for a token: ") + std::strerror(errno);
        return std::nullopt;
    }
    static const char hex[] = "0123456789abcdef";
    std::string token;
    // High half first: 0xA7 gives "a7", so 32 bytes make 64 characters.
    for (unsigned char byte : random) {
        token += hex[byte >> 4];
        token += hex[byte & 15];
    }
    // O_EXCL makes the open fail if the file has appeared since the check above, so another
    // process's token is not overwritten.
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    const std::string line = token + "\n";
    const bool written = fd >= 0 && ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size()) &&
                         ::fsync(fd) == 0;
    // Kept before close, which may change errno.
    const int saved = errno;
    if (fd >= 0) ::close(fd);
    if (!written) {
        error = file.string() + ": the token cannot be written: " + std::strerror(saved);
        return std::nullopt;
    }
    return TokenSource{token, true};
}

bool bearer_matches(std::string_view header, std::string_view token) noexcept {
    constexpr std::string_view kBearer = "Bearer ";
    if (header.size() != kBearer.size() + token.size() || header.substr(0, kBearer.size()) != kBearer) return false;
    // Differences are gathered over the whole token with no early exit; one differing bit leaves
    // this nonzero.
    unsigned char differ = 0;
    for (std::size_t i = 0; i < token.size(); ++i)
        differ |= static_cast<unsigned char>(header[kBearer.size() + i] ^ token[i]);
    return differ == 0;
}

bool is_loopback(std::string_view host) {
    if (host == "localhost" || host == "::1" || host == "[::1]") return true;
    in_addr address{};
    const std::string text(host);
    return ::inet_pton(AF_INET, text.c_str(), &address) == 1 && (ntohl(address.s_addr) >> 24) == 127;
}

}  // namespace epaperd
