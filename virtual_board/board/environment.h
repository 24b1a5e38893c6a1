// A program's board: started from the environment on the first front-door
// call, finished at exit.
#pragma once

namespace vboard {

// reset() from EPD_VIRTUAL_OUT (default "epd-virtual-out"), EPD_VIRTUAL_FAULTS,
// EPD_VIRTUAL_CALLS, EPD_VIRTUAL_VCD, EPD_VIRTUAL_INTERRUPT, EPD_VIRTUAL_MODEL,
// EPD_VIRTUAL_DURATIONS and EPD_VIRTUAL_TIMING, and finish() at exit; nothing
// once the board has been reset.
void ensure_started_from_environment();

}  // namespace vboard
