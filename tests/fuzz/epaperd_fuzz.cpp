// Fuzz target: epaperd's own request handling, the text it takes from
// outside: a show's query, the watched folder's epaperd.conf, --quiet's
// hours and the command line. The first byte picks which; the rest is the
// text. (HTTP and multipart are the library's.)
#include <cstdint>
#include <string>
#include <vector>

#include "command_line.h"
#include "conf_file.h"
#include "fuzz_check.h"
#include "job_options.h"
#include "quiet_hours.h"

namespace {

void require(bool condition, const char* what) { fuzz_check::require(condition, "epaperd_fuzz", what); }

bool same(const epaperd::JobOptions& a, const epaperd::JobOptions& b) {
    return a.load.rotate == b.load.rotate && a.load.fit == b.load.fit && a.load.dither == b.load.dither &&
           a.load.levels == b.load.levels && a.load.contrast == b.load.contrast && a.load.inks == b.load.inks &&
           a.refresh == b.refresh && a.given == b.given;
}

std::string percent_encoded(const std::string& text) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        out += '%';
        out += hex[c >> 4];
        out += hex[c & 15];
    }
    return out;
}

// Taken: the options as given, sent again as a query, give the same options.
// Refused: one message, and the options as they were.
void check_query(const std::string& text, bool refresh_only) {
    epaperd::JobOptions before;
    before.load.contrast = 13;
    epaperd::JobOptions options = before;
    std::string error;
    if (!epaperd::set_query_options(options, text, refresh_only, error)) {
        require(!error.empty(), "a refused query says nothing");
        require(same(options, before), "a refused query changed the options");
        return;
    }
    require(options.load.contrast >= -100 && options.load.contrast <= 100, "a contrast out of range was taken");
    require(options.load.rotate % 90 == 0 && options.load.rotate >= 0 && options.load.rotate < 360, "a rotation that is no quarter turn");
    std::string again;
    for (const auto& [name, value] : options.given) again += percent_encoded(name) + "=" + percent_encoded(value) + "&";
    epaperd::JobOptions replayed = before;
    require(epaperd::set_query_options(replayed, again, refresh_only, error), "the options as given are refused");
    require(same(replayed, options), "the options as given give other options");
}

// As the query, for the text as a conf file.
void check_conf(const std::string& text) {
    epaperd::JobOptions options;
    std::string error;
    if (!epaperd::parse_conf(text, options, error)) {
        require(error.rfind("line ", 0) == 0, "a refused conf does not name the line");
        require(same(options, epaperd::JobOptions{}), "a refused conf changed the options");
        return;
    }
    std::string again;
    for (const auto& [name, value] : options.given) {
        if (name.find_first_of("#=\n") != std::string::npos || value.find_first_of("#\n") != std::string::npos) return;
        again += name + " = " + value + "\n";
    }
    epaperd::JobOptions replayed;
    require(epaperd::parse_conf(again, replayed, error), "the conf's options written back are refused");
    require(same(replayed, options), "the conf's options written back give other options");
}

// Taken: it reads back as given, and at every minute of the day it holds
// exactly when there is time left, which runs to its end.
void check_quiet(const std::string& text) {
    std::string error;
    const auto quiet = epaperd::parse_quiet_hours(text, error);
    if (!quiet) {
        require(error.find("--quiet") != std::string::npos, "a refused --quiet does not say so");
        return;
    }
    require(quiet->text() == text, "the quiet hours read back otherwise");
    for (int minute = 0; minute < 24 * 60; ++minute) {
        const int left = quiet->minutes_left(minute);
        require(quiet->contains(minute) == (left > 0), "the quiet hours hold with no time left");
        if (left > 0) require((minute + left) % (24 * 60) == quiet->end, "the time left does not run to the end");
    }
}

void check_command_line(const std::string& text) {
    std::vector<std::string> words;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= text.size(); ++i)
        if (i == text.size() || text[i] == '\0') {
            words.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    std::vector<const char*> args;
    for (const auto& w : words) args.push_back(w.c_str());
    epaperd::DaemonOptions options;
    std::string error;
    if (!epaperd::parse_command_line(args, options, error)) {
        require(!error.empty(), "a refused command line says nothing");
        return;
    }
    require(options.port >= 0 && options.port <= 65535, "a port out of range");
    require(options.max_body >= 1, "a body limit of nothing");
    require(options.read_timeout_s >= 1 && options.read_timeout_s <= 3600, "a read timeout out of range");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    switch (data[0] % 5) {
        case 0: check_query(text, false); break;
        case 1: check_query(text, true); break;
        case 2: check_conf(text); break;
        case 3: check_quiet(text); break;
        default: check_command_line(text); break;
    }
    return 0;
}
