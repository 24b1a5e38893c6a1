/*
 * Turns check results into text for a person and into one JSON object. Both forms rest on the same
 * helpers: count does the tallies, status_word gives the words, and summary_line builds the
 * closing sentence that json_report embeds. Nothing is kept between calls, so the functions can be
 * called in any order.
 */
#include "report.h"

#include <cstdio>
#include <cstring>

namespace epd_doctor {

namespace {

// Bytes from 0x20 up, quote and backslash aside, pass through unchanged, so UTF-8 text stays as it
// is and is not checked.
std::string json_string(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        // Where char is signed, bytes from 0x80 up are negative; without the cast they would pass
        // the test for control characters below.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (c == '\n') {
            out += "\\n";
        } else if (byte < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
            out += escaped;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

// Both phrases carry their own punctuation and trailing space; a count of 0 takes the plural.
std::string count_text(std::size_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

std::string names(const std::vector<CheckResult>& results, Status status) {
    std::string text;
    for (const CheckResult& result : results)
        if (result.status == status) text += (text.empty() ? "" : ", ") + result.name;
    return text;
}

std::size_t count(const std::vector<CheckResult>& results, Status status) {
    std::size_t n = 0;
    for (const CheckResult& result : results) n += result.status == status;
    return n;
}

}  // namespace

const char* status_word(Status status) {
    switch (status) {
    case Status::Ok: return "ok";
    case Status::Warn: return "warn";
    case Status::Fail: return "FAIL";
    case Status::Skipped: return "skipped";
    }
    // Reached only by a value outside the enumerators.
    return "?";
}

std::string result_lines(const CheckResult& result) {
    // The longest word, "skipped", has seven letters, so the padded word is always eight wide, the
    // same as the indent of the advice line.
    char head[16];
    std::snprintf(head, sizeof head, "%-8s", status_word(result.status));
    std::string text = head + result.name + ": " + result.saw + "\n";
    if ((result.status == Status::Warn || result.status == Status::Fail) && !result.advice.empty())
        text += "        what to do: " + result.advice + "\n";
    return text;
}

std::string summary_line(const std::vector<CheckResult>& results) {
    const std::size_t failed = count(results, Status::Fail);
    const std::size_t warned = count(results, Status::Warn);
    const std::size_t skipped = count(results, Status::Skipped);
    std::string line;
    // Failures decide the form of the line: once there is one, the number of passed checks is left
    // out.
    if (failed > 0) {
        line = count_text(failed, "check failed: ", "checks failed: ") + names(results, Status::Fail);
        if (warned > 0) line += "; " + count_text(warned, "warning: ", "warnings: ") + names(results, Status::Warn);
    } else if (warned > 0) {
        // Warned checks count as ok here: seven results with one skipped and one warned give "6
        // checks ok, 1 warning: ".
        line = count_text(results.size() - skipped, "check ok, ", "checks ok, ") +
               count_text(warned, "warning: ", "warnings: ") + names(results, Status::Warn);
    } else {
        line = "all " + count_text(results.size() - skipped, "check ok", "checks ok");
    }
    if (skipped > 0) line += "; " + std::to_string(skipped) + " skipped";
    return line;
}

int exit_status(const std::vector<CheckResult>& results) { return count(results, Status::Fail) > 0 ? 1 : 0; }

std::string interrupted_line(const Interruption& stopped) {
    return stopped.put_to_sleep ? "interrupted: panel put to sleep" : "interrupted";
}

// The parameter hides the function exit_status, so the number written is the caller's and is not
// derived from the results.
std::string json_report(const std::vector<CheckResult>& results, const std::string& version, int exit_status,
                        const Interruption& stopped) {
    std::string out = "{\"program\":\"epaper_doctor\",\"version\":" + json_string(version) + ",\"checks\":[";
    for (std::size_t i = 0; i < results.size(); ++i) {
        const CheckResult& r = results[i];
        // Advice on an ok or skipped result is dropped and written as null, as result_lines drops
        // it too.
        out += std::string(i ? "," : "") + "{\"name\":" + json_string(r.name) + ",\"status\":" +
               json_string(status_word(r.status)) + ",\"saw\":" + json_string(r.saw) +
               ",\"advice\":" + (r.advice.empty() || r.status == Status::Ok || r.status == Status::Skipped
                                     ? std::string("null")
                                     : json_string(r.advice)) +
               "}";
    }
    std::string summary = summary_line(results);
    std::string interrupted = "null";
    if (stopped.signal != 0) {
        // Gives the name without its prefix, "INT" for SIGINT, or null for an unknown number,
        // which is then written as a number.
        const char* abbrev = sigabbrev_np(stopped.signal);
        const std::string name = abbrev ? std::string("SIG") + abbrev : "signal " + std::to_string(stopped.signal);
        // With no results the summary would read "all 0 checks ok", so it is replaced here.
        summary = interrupted_line(stopped) + " (" + name + " during " + stopped.during + "); before it: " +
                  (results.empty() ? std::string("no check done") : summary);
        interrupted = "{\"signal\":" + json_string(name) + ",\"during\":" + json_string(stopped.during) +
                      ",\"panel_put_to_sleep\":" + (stopped.put_to_sleep ? "true" : "false") + "}";
    }
    out += "],\"failed\":" + std::to_string(count(results, Status::Fail)) +
           ",\"warnings\":" + std::to_string(count(results, Status::Warn)) +
           ",\"skipped\":" + std::to_string(count(results, Status::Skipped)) + ",\"summary\":" +
           json_string(summary) + ",\"interrupted\":" + interrupted + ",\"exit_status\":" +
           std::to_string(exit_status) + "}";
    return out;
}

}  // namespace epd_doctor
