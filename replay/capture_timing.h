// What a capture's time resolution lets the replay judge, and the times it
// prints. Every sum and product here is bounded for any timestamp the VCD
// reader passes on (0 .. INT64_MAX ps) and any resolution up to that.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace epd_replay {

// The capture's time resolution in ps: sigrok's sample period when its
// comment gives one, otherwise the greatest common divisor of the steps
// between timestamps, otherwise the timescale.
std::int64_t capture_resolution_ps(std::optional<std::int64_t> sample_period_ps, std::int64_t timestamp_gcd_ps,
                                   std::int64_t timescale_ps);

// A rule is judged only where two samples fit within its limit.
bool rule_judged(std::int64_t min_ps, std::int64_t resolution_ps);

// An interval measured as `measured_ps` is certainly under `min_ps` however
// its edges fell between samples: short by at least one sample period.
bool certainly_under(std::int64_t measured_ps, std::int64_t min_ps, std::int64_t resolution_ps);

// The shortest busy period a refresh that drives the glass can have on a
// panel: the datasheet's flow waits 10 ms even after a software reset
// (SSD1680, P 39/46), and a waveform that drives the glass takes far longer.
inline constexpr std::int64_t kShortestRefreshBusyPs = 10'000'000'000;

// "12.345678 s": a capture time, as findings give it.
std::string capture_time(std::int64_t ps);
// A short interval: "41.7 ns", "40 ns", "1.2 us", "10 ms", "2.5 s".
std::string duration_text(std::int64_t ps);
// A busy period: "14.83 s", "0.383 s", under 0.1 s as duration_text.
std::string seconds_text(std::int64_t ps);
// A frequency of the given period: "25 MHz" (period > 0).
std::string megahertz_text(std::int64_t period_ps);

}  // namespace epd_replay
