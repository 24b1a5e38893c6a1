// Panel::probe, the reset and BUSY check epaper_doctor asks for, and the
// single read of BUSY.
#include <algorithm>
#include <chrono>
#include <thread>

#include "2in13_epd.h"
#include "epaper/error.hpp"
#include "epaper/panel.hpp"
#include "epd_link.h"
#include "epd_stop.h"
#include "link.h"
#include "panel_state.h"

namespace epaper {

namespace {

using ProbeClock = std::chrono::steady_clock;

// The probe's reads of BUSY, timed against the steady clock. A time between
// two reads is known only to within the time between them; a long one means
// the program was held there (stopped by a signal or a debugger, or not given
// the processor), which the clock alone cannot tell from a slow panel: the
// gap is what is measured, and one longer than the wait's own bound marks the
// probe `held`.
struct BusyReads {
    ProbeClock::time_point last;  // the start of the previous read, or of the command before the first
    bool held = false;
    ProbeClock::duration window{};  // from the start of the read before the last to the last's end

    // Reads BUSY until it reads `level`: true, with `when` the end of that read.
    // Only a read begun after `from + limit` that still gives the other level
    // ends the wait (false): a read taken before the deadline may be old by
    // the time the clock says it has passed. A rise is read without pause (it
    // comes within microseconds), a fall every 0.1 ms. A failed read ends the wait.
    bool reach(int level, ProbeClock::time_point from, ProbeClock::duration limit, ProbeClock::duration held_after,
               ProbeClock::time_point& when) {
        for (;;) {
            const auto begun = ProbeClock::now();
            const int read = detail::read_busy();
            when = ProbeClock::now();
            window = when - last;
            if (window > held_after) held = true;
            last = begun;
            if (read == level) return true;
            if (read < 0 || begun - from > limit) return false;
            if (level == 0) std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
    }
};

std::chrono::microseconds since(ProbeClock::time_point from, ProbeClock::time_point to) {
    return std::chrono::duration_cast<std::chrono::microseconds>(to - from);
}

}  // namespace

ProbeResult Panel::probe(const ProbeLimits& limits) {
    require_open(state_);
    if (limits.rise_within.count() < 1 || limits.stuck_after.count() < 1 || limits.rise_within > kLongestWait ||
        limits.stuck_after > kLongestWait)
        throw Error(ErrorKind::BadArgument,
                    "a probe waits 1 us to 1 hour for the rise and 1 ms to 1 hour before BUSY is stuck");
    ProbeResult result;
    run_operation(*state_, [&] {
        EPD_Stop_Point();
        EPD_RST_Write(0);
        delay(10);
        EPD_RST_Write(1);
        delay(10);
        epd_panel_state = EpdPanelState::Awake;  // a reset pulse wakes a sleeping panel
        EPD_Stop_Point();
        ProbeClock::time_point when;
        const auto reset_done = ProbeClock::now();
        // Whether it was held matters not here: either answer is a read's own.
        result.ready_after_reset = BusyReads{reset_done}.reach(0, reset_done, limits.stuck_after, limits.stuck_after, when);
        if (result.ready_after_reset) {
            const auto fall_held_after = std::max<ProbeClock::duration>(limits.stuck_after / 100, std::chrono::milliseconds(1));
            BusyReads after_reset_command{ProbeClock::now()};
            Epaper_Write_Command(0x12);  // software reset
            const auto sent = ProbeClock::now();
            if (!detail::operation_failed() &&
                after_reset_command.reach(1, sent, limits.rise_within, limits.rise_within, when)) {
                result.rose = true;
                result.rise_time = since(sent, when);
                result.fell = after_reset_command.reach(0, sent, limits.stuck_after, fall_held_after, when);
                if (result.fell) {
                    result.fall_time = since(sent, when);
                    result.fall_window = std::chrono::duration_cast<std::chrono::microseconds>(after_reset_command.window);
                }
            }
            result.held = after_reset_command.held;
        }
        EPD_Stop_Point();
        // No command while BUSY is high (datasheet p.8): a panel still busy is
        // sent nothing more, and is taken as not started.
        if (detail::read_busy() == 0)
            EPD_DeepSleep();  // 0x10 0x01
        else
            epd_panel_state = EpdPanelState::NotInitialised;
    });
    return result;
}

bool Panel::busy_line_high() {
    require_open(state_);
    detail::begin_operation(false);
    const int level = detail::read_busy();
    detail::end_operation();
    return level == 1;
}

}  // namespace epaper
