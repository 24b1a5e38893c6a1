/*
 * Reads the conf text line by line into a copy of the options, handing each name and value to the
 * same setter the query string uses, and gives the copy back only when every line was good.
 */
#include "conf_file.h"

namespace epaperd {

namespace {

// '\r' counts as blank, so files with CRLF line ends read the same.
std::string_view trimmed(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

}  // namespace

bool parse_conf(std::string_view text, JobOptions& options, std::string& error) {
    JobOptions parsed = options;
    int number = 0;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        ++number;
        // Cuts at the first '#' anywhere, so a value cannot contain one.
        if (const std::size_t hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
        line = trimmed(line);
        if (line.empty()) continue;
        // The first '=' splits, so later ones belong to the value.
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos) {
            error = "line " + std::to_string(number) + ": '" + std::string(line) + "' is not name = value";
            return false;
        }
        std::string reason;
        if (!set_job_option(parsed, trimmed(line.substr(0, equals)), trimmed(line.substr(equals + 1)), reason)) {
            error = "line " + std::to_string(number) + ": " + reason;
            return false;
        }
    }
    options = std::move(parsed);
    return true;
}

}  // namespace epaperd
