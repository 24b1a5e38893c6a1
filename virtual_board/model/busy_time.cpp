// Busy time: the level the panel drives on the busy line, and the periods
// that 0x12 and 0x20 raise (P 39/46), modelled in time or by counted reads,
// or read from a captured line.
#include "model/panel_model.h"

namespace vboard::detail {

// Busy lasts until the clock reaches the period's end; counted, it also ends
// at the period's last counted read, so that a program's wait is short in
// real time whatever the durations.
bool PanelModel::busy() const {
    if (config_.stuck_busy || asleep_) return true;
    if (config_.busy_from_line) return busy_line_;
    if (now_ns_ >= busy_until_ns_) return false;
    return config_.busy_in_time || busy_reads_left_ > 0;
}

std::int64_t PanelModel::busy_falls_in_ns() const {
    if (!busy() || config_.stuck_busy || asleep_) return -1;
    if (!config_.busy_in_time) return 0;
    return busy_until_ns_ - now_ns_;
}

bool PanelModel::read_busy() {
    if (!busy()) return false;
    if (config_.stuck_busy || asleep_ || config_.busy_in_time || config_.busy_from_line) return true;
    // The last read that sees busy high: the wait lasted until the period's end.
    if (--busy_reads_left_ == 0) advance_to(busy_until_ns_);
    return true;
}

void PanelModel::start_busy(std::int64_t duration_ns) {
    busy_until_ns_ = now_ns_ + duration_ns;
    busy_activation_ = cmd_ == 0x20;
    busy_reads_left_ = config_.busy_reads;
    if (!config_.busy_in_time && busy_reads_left_ <= 0) advance_to(busy_until_ns_);
}

}  // namespace vboard::detail
