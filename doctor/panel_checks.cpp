// The panel's checks. The panel is reached through libepaper, opened on the
// chip the programs choose only after the chip, the lines and the SPI device
// were found usable.
//
// Its times are the probe's reads of BUSY on the steady clock, and a clock
// keeps running while the program is stopped (Ctrl-Z, a debugger, SIGSTOP)
// or not given the processor: a time measured across such a pause is the
// pause's, not the panel's. The probe says when a pause fell between two of
// its reads (ProbeResult::held: the gap between them, which bounds how well
// a time is known, grew past what its judgement allows), and a probe whose
// verdict rests on such a time is repeated; the verdicts that rest on a read
// taken after its deadline (BUSY stuck high) stand whatever the pauses.
#include "panel_checks.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <string_view>

#include "doctor_system.h"

namespace epd_doctor {

namespace {

using namespace std::chrono_literals;

constexpr auto kFallExpected = 500ms;        // BUSY falls after the reset's short work (the datasheet waits 10 ms, p.39)
constexpr int kProbeTries = 3;               // a probe the doctor was held in is repeated, this many in all
constexpr double kTypicalRefreshS = 15.0;    // a full colour refresh of this panel
constexpr double kShortestRefreshS = 1.0;    // a full refresh busy for less has not run its waveform

std::FILE* g_notices = stdout;

void say_stop_waits(std::chrono::milliseconds at_most) {
    const long long seconds = std::chrono::ceil<std::chrono::seconds>(at_most).count();
    std::fprintf(g_notices, "interrupted: waiting for the panel's refresh to end (at most %lld s)\n",
                 std::max(seconds, 1LL));
    std::fflush(g_notices);
}

// libepaper's reason for a failed link, without the pointer to this program
// that it gives every other program.
std::string link_reason(const epaper::Error& error) {
    constexpr std::string_view kHint = "; run epaper_doctor to find out why";
    std::string_view reason = error.what();
    if (reason.ends_with(kHint)) reason.remove_suffix(kHint.size());
    return std::string(reason);
}

std::string ms_text(std::chrono::microseconds duration) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f ms", std::chrono::duration<double, std::milli>(duration).count());
    return text;
}

std::string stuck_advice(const Findings& f) {
    if (f.busy == Findings::Busy::Floating)
        return "nothing drives BUSY: no panel on the wires, no power on the panel (VCC pin 1, GND pin 6), or BUSY "
               "not on GPIO 24 (pin 18)";
    return "no power on the panel, BUSY on the wrong pin (it belongs on GPIO 24, pin 18), or a different panel: "
           "check the supply and the wiring, and the revision printed on the panel";
}

// Whether the probe's verdict rests on a time its pauses spoilt: BUSY not
// seen to rise (the whole busy time may have passed in a pause), or a fall
// timed across one. Not after the reset, and not a BUSY stuck past its limit.
// Whether the doctor's own pause may have made the probe's verdict: BUSY
// seen never to rise, or a fall whose window (when it may have come) holds
// one of the verdict's bounds, so that the panel's time could lie either side.
bool verdict_held(const epaper::ProbeResult& probe, std::chrono::microseconds stuck_after) {
    if (!probe.held || !probe.ready_after_reset) return false;
    if (!probe.rose) return true;
    if (!probe.fell) return false;  // still high on a read begun after the deadline
    const auto earliest = probe.fall_time - probe.fall_window;
    const auto holds = [&](std::chrono::microseconds bound) { return earliest <= bound && bound < probe.fall_time; };
    return holds(kFallExpected) || holds(stuck_after);
}

// The test pattern: black, white and red bands from the glass's top edge to
// its bottom edge, the panel's size written in the white one.
epaper::Picture test_pattern() {
    epaper::Picture picture(epaper::Orientation::Landscape);
    epaper::Canvas canvas(picture);
    const int bottom = picture.height();  // a filled rectangle's last row is y1 - 1
    canvas.rectangle(0, 0, 70, bottom, epaper::Ink::Black, true);    // black band
    canvas.rectangle(180, 0, 249, bottom, epaper::Ink::Red, true);   // red band
    canvas.text(76, 40, "122 x 250", epaper::Font::Size16, epaper::Ink::Black);
    canvas.text(98, 64, "B W R", epaper::Font::Size16, epaper::Ink::Red);
    return picture;
}

}  // namespace

void set_stop_notices(std::FILE* stream) { g_notices = stream; }

CheckResult check_panel(Findings& f) {
    if (!f.chip_ok || !f.lines_ok || !f.spi_ok) {
        std::string because = !f.chip_ok ? "the GPIO chip did not open" : !f.lines_ok ? "a panel line is in use" : "SPI is not usable";
        return skipped("panel", because + "; nothing was sent");
    }
    sys::close(f.chip_fd);  // the library opens the chip itself
    f.chip_fd = -1;
    epaper::PanelConfig config;
    config.gpio_chip = f.chip;
    config.busy_limit = std::chrono::milliseconds(EPD_BUSY_TIMEOUT_MS);
    config.stop_wait_notice = say_stop_waits;
    const epaper::ProbeLimits limits;
    epaper::ProbeResult probe;
    int tries = 0;
    try {
        f.panel.emplace(config);
        do {
            probe = f.panel->probe(limits);
            ++tries;
        } while (verdict_held(probe, limits.stuck_after) && tries < kProbeTries);
    } catch (const epaper::Error& error) {
        if (error.kind() == epaper::ErrorKind::Stopped) throw Interrupted{};
        if (!f.panel)
            return result("panel", Status::Fail, "the link did not set up (" + link_reason(error) + "); nothing was sent",
                          "run the doctor again; if it persists, report this line");
        return result("panel", Status::Fail, "the link failed while the panel was reset: " + link_reason(error),
                      "run the doctor again; if it persists, report this line");
    }
    if (epaper::stop_requested()) throw Interrupted{};
    if (!probe.ready_after_reset)
        return result("panel", Status::Fail,
                      std::string("BUSY stayed high for more than 1 s after the reset pulse") +
                          (f.busy == Findings::Busy::Floating ? " (nothing drives it)" : " (held high)"),
                      stuck_advice(f));
    if (verdict_held(probe, limits.stuck_after))
        return result("panel", Status::Warn,
                      "not timed: the doctor was held (stopped, or not given the processor) while it timed BUSY "
                      "after 0x12 (software reset), in each of its " + std::to_string(kProbeTries) +
                          " tries; the times were its own pauses', not the panel's",
                      "run the doctor again, without stopping it (Ctrl-Z, a debugger) and on a machine not too busy "
                      "to run it");
    if (!probe.rose)
        return result("panel", Status::Fail, "BUSY never rose after 0x12 (software reset)",
                      "the controller did not receive the command: check DIN (pin 19), CLK (pin 23), CS (pin "
                      "24) and DC (pin 22), and that the panel is on SPI0 with CE0");
    if (!probe.fell || probe.fall_time > limits.stuck_after)
        return result("panel", Status::Fail,
                      "BUSY rose after 0x12 (software reset) and stayed high past 1 s" +
                          (probe.fell ? " (it fell after " + ms_text(probe.fall_time) + ")" : std::string()),
                      stuck_advice(f));
    f.panel_ok = true;
    std::string saw = "answered 0x12 (software reset): BUSY rose within " + ms_text(probe.rise_time) +
                      " and fell after " + ms_text(probe.fall_time);
    const std::string retried =
        tries > 1 ? "; probed " + std::to_string(tries) + " times: the doctor itself was held (stopped) while it timed the " +
                        (tries == 2 ? std::string("first") : "first " + std::to_string(tries - 1))
                  : "";
    if (probe.fall_time > kFallExpected)
        return result("panel", Status::Warn, saw + ", slower than the expected 500 ms" + retried,
                      "a cold panel is slower; otherwise check the 3.3 V supply");
    return result("panel", Status::Ok, saw + "; left asleep" + retried);
}

CheckResult check_show(Findings& f) {
    if (!f.panel_ok) return skipped("show", "the panel did not answer");
    try {
        f.panel->show(test_pattern());
        // Stopped during the refresh: the run's end puts the awake panel to sleep, and says so.
        if (epaper::stop_requested()) throw Interrupted{};
        f.panel->sleep();
    } catch (const epaper::Error& error) {
        if (error.kind() == epaper::ErrorKind::Stopped) throw Interrupted{};
        if (error.kind() != epaper::ErrorKind::BusyTimeout)
            return result("show", Status::Fail, "the link failed during the refresh: " + link_reason(error),
                          "run the doctor again; if it persists, report this line");
        char saw[160];
        std::snprintf(saw, sizeof saw, "the full refresh did not end within the %.0f s limit", EPD_BUSY_TIMEOUT_MS / 1000.0);
        return result("show", Status::Fail, saw,
                      "a cold panel refreshes slowly; otherwise BUSY or the supply fails under load: check VCC");
    }
    if (epaper::stop_requested()) throw Interrupted{};
    const std::chrono::duration<double> busy = f.panel->last_busy_wait();
    char saw[200];
    if (!sys::refresh_is_timed())
        return result("show", Status::Ok,
                      "full refresh of the test pattern: not timed (the virtual board's counted reads lower BUSY after "
                      "a few; EPD_VIRTUAL_TIMING=panel gives it the refresh's modelled time); left asleep; the panel "
                      "shows black, white and red bands");
    if (busy.count() < kShortestRefreshS) {
        std::snprintf(saw, sizeof saw,
                      "full refresh of the test pattern: busy for only %.1f s (typically about %.0f s): the panel did "
                      "not run the refresh; left asleep",
                      busy.count(), kTypicalRefreshS);
        return result("show", Status::Fail, saw,
                      std::string("BUSY fell as soon as the refresh began, so the glass was not driven: check that "
                                  "the panel is the 2.13-inch black/white/red one (its revision is printed on its "
                                  "back) and look at the glass"));
    }
    std::snprintf(saw, sizeof saw, "full refresh of the test pattern: busy for %.1f s (typically about %.0f s); left asleep",
                  busy.count(), kTypicalRefreshS);
    if (busy.count() > 2 * kTypicalRefreshS)
        return result("show", Status::Warn, saw, "a cold panel is slower; when warm, check the 3.3 V supply");
    return result("show", Status::Ok, std::string(saw) + "; the panel shows black, white and red bands");
}

}  // namespace epd_doctor
