// The replay's time arithmetic and its times as text (capture_timing.h).
#include "capture_timing.h"

#include <cstdio>

namespace epd_replay {

namespace {

// `value` with at most `decimals` decimals, trailing zeros dropped.
std::string fixed(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    std::string s = text;
    if (s.find('.') != std::string::npos) {
        while (s.back() == '0') s.pop_back();
        if (s.back() == '.') s.pop_back();
    }
    return s;
}

}  // namespace

std::int64_t capture_resolution_ps(std::optional<std::int64_t> sample_period_ps, std::int64_t timestamp_gcd_ps,
                                   std::int64_t timescale_ps) {
    if (sample_period_ps) return *sample_period_ps;
    return timestamp_gcd_ps > 0 ? timestamp_gcd_ps : timescale_ps;
}

// 2 * resolution <= min, without the product (a resolution may be near INT64_MAX).
bool rule_judged(std::int64_t min_ps, std::int64_t resolution_ps) { return resolution_ps <= min_ps / 2; }

// measured + resolution <= min, without the sum.
bool certainly_under(std::int64_t measured_ps, std::int64_t min_ps, std::int64_t resolution_ps) {
    return resolution_ps <= min_ps && measured_ps <= min_ps - resolution_ps;
}

std::string capture_time(std::int64_t ps) {
    char text[48];
    std::snprintf(text, sizeof text, "%lld.%06lld s", static_cast<long long>(ps / 1'000'000'000'000),
                  static_cast<long long>(ps % 1'000'000'000'000 / 1'000'000));
    return text;
}

std::string duration_text(std::int64_t ps) {
    const double ns = static_cast<double>(ps) / 1e3;
    if (ns < 1000) return fixed(ns, 1) + " ns";
    if (ns < 1e6) return fixed(ns / 1e3, 1) + " us";
    if (ns < 1e9) return fixed(ns / 1e6, 1) + " ms";
    return fixed(ns / 1e9, 2) + " s";
}

std::string seconds_text(std::int64_t ps) {
    if (ps < 100'000'000'000) return duration_text(ps);  // under 0.1 s
    const double s = static_cast<double>(ps) / 1e12;
    return fixed(s, s >= 1 ? 2 : 3) + " s";
}

std::string megahertz_text(std::int64_t period_ps) { return fixed(1e6 / static_cast<double>(period_ps), 1) + " MHz"; }

}  // namespace epd_replay
