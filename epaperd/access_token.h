// The API's token: read from --token-file, or made once into the state
// directory (STATE/token, mode 0600). Requests carry it as
// `Authorization: Bearer TOKEN`.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace epaperd {

struct TokenSource {
    std::string token;
    bool made = false;  // made just now: the daemon prints it once
};

// The first line of `file` without its line end: at least 16 characters of
// printable ASCII, the file not readable by group or others. On a mistake
// returns nothing with the reason in one line.
std::optional<TokenSource> read_token_file(const std::filesystem::path& file, std::string& error);

// STATE/token as read_token_file reads it, or, when missing, a new one of 32
// random bytes in hex written there with mode 0600.
std::optional<TokenSource> state_token(const std::filesystem::path& state_dir, std::string& error);

// Whether `header` is "Bearer TOKEN" for `token`, compared in a time that
// does not depend on where they differ.
bool bearer_matches(std::string_view header, std::string_view token) noexcept;

// Whether `host` names this machine alone: 127.0.0.0/8, ::1 or localhost.
bool is_loopback(std::string_view host);

}  // namespace epaperd
