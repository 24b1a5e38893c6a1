/*
 * Checks named option values and writes them into a JobOptions: the refresh is handled here, other
 * names go to the epaper library's load options. Query strings are split and decoded first, then
 * pass pair by pair through the same setter as a single option. Accepted values are also kept as
 * text in `given`, which must agree with the refresh in force.
 */
#include "job_options.h"

#include <epaper/error.hpp>

namespace epaperd {

const char* refresh_name(RefreshKind kind) noexcept {
    switch (kind) {
        case RefreshKind::Full: return "full";
        case RefreshKind::Fast: return "fast";
        case RefreshKind::Partial: return "partial";
    }
    return "full";
}

namespace {

// Expects `name` to be "fast" or "refresh"; any other would be read as refresh.
bool set_refresh(JobOptions& options, std::string_view name, std::string_view value, std::string& error) {
    if (name == "fast") {
        // fast, fast=1, fast=true, fast=yes; fast=0, false, no for the full refresh.
        if (value.empty() || value == "1" || value == "true" || value == "yes") {
            options.refresh = RefreshKind::Fast;
        } else if (value == "0" || value == "false" || value == "no") {
            options.refresh = RefreshKind::Full;
        } else {
            error = "fast takes 1 or 0 (true or false), not '" + std::string(value) + "'";
            return false;
        }
        return true;
    }
    for (RefreshKind kind : {RefreshKind::Full, RefreshKind::Fast, RefreshKind::Partial}) {
        if (value == refresh_name(kind)) {
            options.refresh = kind;
            return true;
        }
    }
    error = "refresh takes full, fast or partial, not '" + std::string(value) + "'";
    return false;
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Form decoding: '+' becomes a space and "%2F" becomes 2 * 16 + 15 = 47, '/'. On false `out` holds
// what was decoded before the bad escape.
bool percent_decoded(std::string_view text, std::string& out) {
    out.clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            out += ' ';
        } else if (text[i] != '%') {
            out += text[i];
        } else {
            // Both digits must lie inside the text: in "%4" i + 2 is 2, the size, so it is
            // refused.
            if (i + 2 >= text.size()) return false;
            const int high = hex_digit(text[i + 1]), low = hex_digit(text[i + 2]);
            if (high < 0 || low < 0) return false;
            out += static_cast<char>(high * 16 + low);
            i += 2;
        }
    }
    return true;
}

}  // namespace

bool set_query_options(JobOptions& options, std::string_view query, bool refresh_only, std::string& error) {
    // Work goes into a copy, so a bad pair late in the query leaves the caller's options as they
    // were.
    JobOptions parsed = options;
    while (!query.empty()) {
        const std::size_t amp = query.find('&');
        const std::string_view pair = query.substr(0, amp);
        query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
        if (pair.empty()) continue;
        const std::size_t equals = pair.find('=');
        std::string name, value;
        // Decoded only after the split, so an escaped '&' or '=' (%26, %3D) stays part of the
        // value. Without '=' the whole pair is the name and the value is empty, which turns "fast"
        // on.
        if (!percent_decoded(pair.substr(0, equals), name) ||
            (equals != std::string_view::npos && !percent_decoded(pair.substr(equals + 1), value))) {
            error = "the query has a bad %-escape: '" + std::string(pair) + "'";
            return false;
        }
        if (refresh_only && name != "fast" && name != "refresh") {
            error = "unknown option '" + name + "' (this takes fast and refresh only)";
            return false;
        }
        if (!set_job_option(parsed, name, value, error)) return false;
    }
    options = std::move(parsed);
    return true;
}

bool set_job_option(JobOptions& options, std::string_view name, std::string_view value, std::string& error) {
    if (name == "fast" || name == "refresh") {
        if (!set_refresh(options, name, value, error)) return false;
    } else {
        try {
            epaper::set_load_option(options.load, name, value);
        } catch (const epaper::Error& e) {
            error = e.what();
            return false;
        }
    }
    // fast and refresh set one thing: only the last of them is kept as
    // given, so the options as given say the refresh the job has.
    if (name == "fast") options.given.erase("refresh");
    if (name == "refresh") options.given.erase("fast");
    // Reached only by accepted values, so no refused one is recorded. After "fast=1&refresh=full"
    // only refresh=full is left of the two.
    options.given[std::string(name)] = std::string(value);
    return true;
}

}  // namespace epaperd
