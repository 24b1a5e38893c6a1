// The GPIO character device. The checks follow the kernel's: a request of 0
// or more than 64 lines, nonzero padding, a line beyond the chip, an unknown
// flag or a contradictory set of flags is EINVAL; a line that is already
// requested (or held by a kernel driver) is EBUSY. Values are logical: an
// active-low line drives and reads the inverse of its physical level.
#include "gpio_chip.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>

#include "board_adapter.h"

namespace vkernel {

namespace {

// Answers the GPIO v2 structs from two tables: one Line per offset, and one Request per id with
// its offsets, last samples and queued events. A request is checked in full before it changes a
// line, and then configure sets each line in turn. Offsets below board::kHeaderLines are driven
// and read through the board; the others live in their Line alone. Edge events arise only when
// sample_events compares levels; take_events empties the queue and next_change_ns tells a waiter
// how long to sleep. Nothing here locks, so callers must make one call at a time.
constexpr std::array<const char*, 58> kPi4Names = {
    "ID_SDA",       "ID_SCL",       "SDA1",         "SCL1",         "GPIO_GCLK",   "GPIO5",
    "GPIO6",        "SPI_CE1_N",    "SPI_CE0_N",    "SPI_MISO",     "SPI_MOSI",    "SPI_SCLK",
    "GPIO12",       "GPIO13",       "TXD1",         "RXD1",         "GPIO16",      "GPIO17",
    "GPIO18",       "GPIO19",       "GPIO20",       "GPIO21",       "GPIO22",      "GPIO23",
    "GPIO24",       "GPIO25",       "GPIO26",       "GPIO27",       "RGMII_MDIO",  "RGMIO_MDC",
    "CTS0",         "RTS0",         "TXD0",         "RXD0",         "SD1_CLK",     "SD1_CMD",
    "SD1_DATA0",    "SD1_DATA1",    "SD1_DATA2",    "SD1_DATA3",    "PWM0_MISO",   "PWM1_MOSI",
    "STATUS_LED_G_CLK", "SPIFLASH_CE_N", "SDA0",    "SCL0",         "RGMII_RXCLK", "RGMII_RXCTL",
    "RGMII_RXD0",   "RGMII_RXD1",   "RGMII_RXD2",   "RGMII_RXD3",   "RGMII_TXCLK", "RGMII_TXCTL",
    "RGMII_TXD0",   "RGMII_TXD1",   "RGMII_TXD2",   "RGMII_TXD3",
};

// The position in the array is the line's offset and the array's length becomes the chip's line
// count, so an entry can be renamed but not dropped or moved. Unnamed lines keep their place with
// "-".
constexpr std::array<const char*, 54> kPi5Names = {
    "ID_SDA",        "ID_SCL",         "GPIO2",          "GPIO3",           "GPIO4",          "GPIO5",
    "GPIO6",         "GPIO7",          "GPIO8",          "GPIO9",           "GPIO10",         "GPIO11",
    "GPIO12",        "GPIO13",         "GPIO14",         "GPIO15",          "GPIO16",         "GPIO17",
    "GPIO18",        "GPIO19",         "GPIO20",         "GPIO21",          "GPIO22",         "GPIO23",
    "GPIO24",        "GPIO25",         "GPIO26",         "GPIO27",          "PCIE_RP1_WAKE",  "FAN_TACH",
    "HOST_SDA",      "HOST_SCL",       "ETH_RST_N",      "-",               "CD0_IO0_MICCLK", "CD0_IO0_MICDAT0",
    "RP1_PCIE_CLKREQ_N", "-",          "CD0_SDA",        "CD0_SCL",         "CD1_SDA",        "CD1_SCL",
    "USB_VBUS_EN",   "USB_OC_N",       "RP1_STAT_LED",   "FAN_PWM",         "CD1_IO0_MICCLK", "2712_WAKE",
    "CD1_IO1_MICCLK", "EN_MAX_USB_CUR", "-",             "-",               "-",              "-",
};

const ChipLayout kPi4{"gpiochip0", "pinctrl-bcm2711", kPi4Names};
const ChipLayout kPi5{"gpiochip0", "pinctrl-rp1", kPi5Names};

// Each group is tested as a whole in validate_flags. Both edge flags may be set together; of the
// other groups at most one flag may be.
constexpr std::uint64_t kDirection = GPIO_V2_LINE_FLAG_INPUT | GPIO_V2_LINE_FLAG_OUTPUT;
constexpr std::uint64_t kEdges = GPIO_V2_LINE_FLAG_EDGE_RISING | GPIO_V2_LINE_FLAG_EDGE_FALLING;
constexpr std::uint64_t kDrive = GPIO_V2_LINE_FLAG_OPEN_DRAIN | GPIO_V2_LINE_FLAG_OPEN_SOURCE;
constexpr std::uint64_t kBias =
    GPIO_V2_LINE_FLAG_BIAS_PULL_UP | GPIO_V2_LINE_FLAG_BIAS_PULL_DOWN | GPIO_V2_LINE_FLAG_BIAS_DISABLED;
constexpr std::uint64_t kClocks = GPIO_V2_LINE_FLAG_EVENT_CLOCK_REALTIME | GPIO_V2_LINE_FLAG_EVENT_CLOCK_HTE;
constexpr std::uint64_t kValidFlags = GPIO_V2_LINE_FLAG_ACTIVE_LOW | kDirection | kEdges | kDrive | kBias | kClocks;

// The SPI0 chip selects, which the kernel's SPI driver holds as GPIOs while SPI is on.
constexpr std::array<std::pair<std::uint32_t, const char*>, 2> kKernelOwned = {{{7, "spi0 CS1"}, {8, "spi0 CS0"}}};

template <typename T>
bool all_zero(const T& padding) {
    return std::all_of(std::begin(padding), std::end(padding), [](auto v) { return v == 0; });
}

// set & (set - 1) clears the lowest set bit, so anything left means two or more flags. With 0b110
// it gives 0b110 & 0b101 = 0b100, which fails; 0b100 & 0b011 = 0 passes, and so does an empty set.
bool one_of_at_most(std::uint64_t flags, std::uint64_t group) {
    const std::uint64_t set = flags & group;
    return (set & (set - 1)) == 0;
}

// Flags of 0 pass, which asks for the line as it is. Edges need INPUT, a drive mode needs OUTPUT,
// and a bias needs either direction, so none of them can go with an as-is request.
int validate_flags(std::uint64_t flags) {
    if (flags & ~kValidFlags) return EINVAL;
    if (!one_of_at_most(flags, kDirection) || !one_of_at_most(flags, kClocks)) return EINVAL;
    if ((flags & kEdges) && !(flags & GPIO_V2_LINE_FLAG_INPUT)) return EINVAL;
    if (!one_of_at_most(flags, kDrive)) return EINVAL;
    if ((flags & kDrive) && !(flags & GPIO_V2_LINE_FLAG_OUTPUT)) return EINVAL;
    if ((flags & kBias) && !(flags & kDirection)) return EINVAL;
    if (!one_of_at_most(flags, kBias)) return EINVAL;
    return 0;
}

// The flags of the request's line at `index`: a flags attribute that covers
// it, else the config's own.
std::uint64_t line_flags(const gpio_v2_line_config& config, unsigned index) {
    // num_attrs is trusted as the bound of config.attrs, so validate_config must have accepted the
    // config first. The same holds for the two lookups below.
    for (unsigned i = 0; i < config.num_attrs; ++i) {
        const auto& attr = config.attrs[i];
        if (attr.attr.id == GPIO_V2_LINE_ATTR_ID_FLAGS && (attr.mask >> index & 1u)) return attr.attr.flags;
    }
    return config.flags;
}

bool line_output_value(const gpio_v2_line_config& config, unsigned index) {
    for (unsigned i = 0; i < config.num_attrs; ++i) {
        const auto& attr = config.attrs[i];
        if (attr.attr.id == GPIO_V2_LINE_ATTR_ID_OUTPUT_VALUES && (attr.mask >> index & 1u))
            return attr.attr.values >> index & 1u;
    }
    // An output without a value attribute starts at logical 0, which on an active-low line is a
    // high physical level.
    return false;
}

bool debounced(const gpio_v2_line_config& config, unsigned index) {
    for (unsigned i = 0; i < config.num_attrs; ++i) {
        const auto& attr = config.attrs[i];
        if (attr.attr.id == GPIO_V2_LINE_ATTR_ID_DEBOUNCE && (attr.mask >> index & 1u)) return true;
    }
    return false;
}

// The attribute count is checked before the loop because the lookups walk attrs up to it. Flags
// are checked line by line, since attributes can give each line a different set.
int validate_config(const gpio_v2_line_config& config, unsigned num_lines) {
    if (config.num_attrs > GPIO_V2_LINE_NUM_ATTRS_MAX || !all_zero(config.padding)) return EINVAL;
    for (unsigned i = 0; i < num_lines; ++i) {
        const std::uint64_t flags = line_flags(config, i);
        if (int error = validate_flags(flags)) return error;
        // Debounce needs an explicit INPUT flag; a line that is an input only because it was left
        // as it is does not qualify.
        if (debounced(config, i) && !(flags & GPIO_V2_LINE_FLAG_INPUT)) return EINVAL;
    }
    return 0;
}

// The cleared buffer and the limit of one less than its size leave a terminating zero even when
// the name is too long, in which case it is cut.
void copy_name(char (&to)[GPIO_MAX_NAME_SIZE], const std::string& from) {
    std::memset(to, 0, sizeof to);
    std::strncpy(to, from.c_str(), sizeof to - 1);
}

}  // namespace

const ChipLayout& pi4_chip() { return kPi4; }
const ChipLayout& pi5_chip() { return kPi5; }

// The chip keeps a reference to the layout, so the layout must outlive it; pi4_chip and pi5_chip
// return objects that last as long as the program. Held lines are settled here once, and
// request_lines answers EBUSY for them from then on.
GpioChip::GpioChip(const ChipLayout& layout) : layout_(layout), lines_(layout.line_names.size()) {
    // With SPI off (fault spi-open: no spidev) the SPI driver holds no chip select.
    const bool spi_on = !board::spi_open_fails();
    for (const auto& [offset, consumer] : kKernelOwned) {
        if (!spi_on) break;
        Line& line = lines_[offset];
        line.kernel_owned = true;
        line.consumer = consumer;
        line.output = true;
        line.flags = GPIO_V2_LINE_FLAG_OUTPUT | GPIO_V2_LINE_FLAG_ACTIVE_LOW;
    }
    // Lines that another program holds (fault line-used), as an output it requested.
    for (std::size_t offset = 0; offset < lines_.size() && offset < board::kHeaderLines; ++offset) {
        const char* consumer = board::line_used_by(static_cast<int>(offset));
        // The chip selects marked above keep their SPI consumer name and active-low flag even if
        // the board also reports another user for them.
        if (!consumer || lines_[offset].kernel_owned) continue;
        Line& line = lines_[offset];
        line.kernel_owned = true;
        line.consumer = consumer;
        line.output = true;
        line.flags = GPIO_V2_LINE_FLAG_OUTPUT;
    }
}

int GpioChip::chip_info(gpiochip_info& info) const {
    std::memset(&info, 0, sizeof info);
    copy_name(info.name, layout_.name);
    copy_name(info.label, layout_.label);
    info.lines = static_cast<std::uint32_t>(lines_.size());
    return 0;
}

int GpioChip::line_info(gpio_v2_line_info& info) const {
    if (!all_zero(info.padding) || info.offset >= lines_.size()) return EINVAL;
    // info is both question and answer, so the offset has to be saved before the struct is
    // cleared.
    const std::uint32_t offset = info.offset;
    const Line& line = lines_[offset];
    std::memset(&info, 0, sizeof info);
    info.offset = offset;
    copy_name(info.name, layout_.line_names[offset]);
    copy_name(info.consumer, line.consumer);
    // The direction comes from line.output and not from the stored flags, because an as-is request
    // stores neither direction flag. A line never configured has flags 0 and reports INPUT.
    info.flags = (line.flags & ~kDirection) | (line.output ? GPIO_V2_LINE_FLAG_OUTPUT : GPIO_V2_LINE_FLAG_INPUT);
    if (line.requested || line.kernel_owned) info.flags |= GPIO_V2_LINE_FLAG_USED;
    return 0;
}

// All checks come before the first change, so a refused request leaves lines, ids and the board as
// they were.
int GpioChip::request_lines(const gpio_v2_line_request& request, int& id) {
    if (request.num_lines == 0 || request.num_lines > GPIO_V2_LINES_MAX || !all_zero(request.padding)) return EINVAL;
    if (int error = validate_config(request.config, request.num_lines)) return error;
    const std::span<const std::uint32_t> offsets(request.offsets, request.num_lines);
    for (std::uint32_t offset : offsets)
        if (offset >= lines_.size()) return EINVAL;
    // This is a second pass so that a bad offset wins over a busy line: on a 58-line chip, {17,
    // 99} is EINVAL even when 17 is taken. For {17, 17} the count over the entries before i is 1
    // at i = 1, hence EBUSY.
    for (std::size_t i = 0; i < offsets.size(); ++i) {
        const Line& line = lines_[offsets[i]];
        // A line named twice in one request is busy the second time.
        if (line.requested || line.kernel_owned || std::count(offsets.begin(), offsets.begin() + i, offsets[i]))
            return EBUSY;
    }
    // The program's consumer field may fill the whole array without a terminating zero, so its
    // length is bounded by the array's size.
    const std::string consumer(request.consumer, strnlen(request.consumer, sizeof request.consumer));
    for (unsigned i = 0; i < request.num_lines; ++i) {
        Line& line = lines_[offsets[i]];
        line.requested = true;
        line.consumer = consumer;
        configure(offsets[i], line_flags(request.config, i), line_output_value(request.config, i));
    }
    // Ids start at 1 and are not reused after a release, so an old id cannot reach a newer
    // request.
    id = next_id_++;
    Request& made = requests_[id];
    made.offsets.assign(offsets.begin(), offsets.end());
    // The three vectors run parallel to offsets; index i means the same line in each. With -1 as
    // the last level, the first sample records a level and queues no event.
    made.sampled.assign(offsets.size(), -1);
    made.line_seqno.assign(offsets.size(), 0);
    if (has_edges(id)) sample_events(id);  // the level the edges start from
    return 0;
}

// This looks at the lines' present flags, so the answer can change after set_config.
bool GpioChip::has_edges(int id) const {
    const auto found = requests_.find(id);
    if (found == requests_.end()) return false;
    for (const std::uint32_t offset : found->second.offsets)
        if ((lines_[offset].flags & kEdges) && !lines_[offset].output) return true;
    return false;
}

// Events come from comparing this sample with the last one. A line that goes 0, 1, 0 between two
// calls gives no event, so waiters must sample at the moments next_change_ns names.
std::size_t GpioChip::sample_events(int id) {
    const auto found = requests_.find(id);
    if (found == requests_.end()) return 0;
    Request& request = found->second;
    for (std::size_t i = 0; i < request.offsets.size(); ++i) {
        const std::uint32_t offset = request.offsets[i];
        const Line& line = lines_[offset];
        if (!(line.flags & kEdges) || line.output) {
            // Forgetting the level makes a line that gets edge flags again later start afresh,
            // without an event against an outdated sample.
            request.sampled[i] = -1;
            continue;
        }
        const bool active_low = line.flags & GPIO_V2_LINE_FLAG_ACTIVE_LOW;
        // Comparing with != acts as an exclusive or: a physical high on an active-low line is
        // logical 0, and a low is 1. Edges are therefore logical too.
        const int level = physical_level(offset) != active_low ? 1 : 0;
        const int before = request.sampled[i];
        // The level is stored before the edge filter runs. With only rising edges asked for, a
        // fall queues nothing but must still be remembered, or the next rise would look like no
        // change.
        request.sampled[i] = level;
        if (before < 0 || before == level) continue;
        const bool rising = level == 1;
        if (!(line.flags & (rising ? GPIO_V2_LINE_FLAG_EDGE_RISING : GPIO_V2_LINE_FLAG_EDGE_FALLING))) continue;
        gpio_v2_line_event event{};
        timespec now{};
        clock_gettime((line.flags & GPIO_V2_LINE_FLAG_EVENT_CLOCK_REALTIME) ? CLOCK_REALTIME : CLOCK_MONOTONIC, &now);
        event.timestamp_ns = static_cast<std::uint64_t>(now.tv_sec) * 1000000000u + static_cast<std::uint64_t>(now.tv_nsec);
        event.id = rising ? GPIO_V2_LINE_EVENT_RISING_EDGE : GPIO_V2_LINE_EVENT_FALLING_EDGE;
        event.offset = offset;
        // seqno counts over the whole request and line_seqno over one line, both from 1. They go
        // on counting when old events are dropped, so a reader can notice the gap.
        event.seqno = ++request.seqno;
        event.line_seqno = ++request.line_seqno[i];
        // The kernel's queue holds 16 events a line by default; it drops the oldest.
        if (request.events.size() >= 16 * request.offsets.size()) request.events.erase(request.events.begin());
        // The limit is shared by the whole request: with two lines, one busy line may fill all 32
        // places.
        request.events.push_back(event);
    }
    return request.events.size();
}

// Takes only what earlier sample_events calls queued and reads no level itself. With 5 waiting and
// max 3, the oldest 3 are copied and 2 stay; events must have room for max entries.
std::size_t GpioChip::take_events(int id, gpio_v2_line_event* events, std::size_t max) {
    const auto found = requests_.find(id);
    if (found == requests_.end()) return 0;
    auto& queue = found->second.events;
    const std::size_t count = std::min(max, queue.size());
    std::copy(queue.begin(), queue.begin() + static_cast<std::ptrdiff_t>(count), events);
    queue.erase(queue.begin(), queue.begin() + static_cast<std::ptrdiff_t>(count));
    return count;
}

std::int64_t GpioChip::next_change_ns(int id) const {
    const auto found = requests_.find(id);
    if (found == requests_.end()) return -1;
    const Request& request = found->second;
    std::int64_t soonest = -1;
    for (std::size_t i = 0; i < request.offsets.size(); ++i) {
        const std::uint32_t offset = request.offsets[i];
        if (!(lines_[offset].flags & kEdges) || lines_[offset].output || offset >= board::kHeaderLines) continue;
        std::int64_t in = board::changes_in_ns(static_cast<int>(offset));
        // A line last seen high whose busy period has ended (the last counted
        // read of a busy wait sees it high still) reads low at the next sample.
        const bool active_low = lines_[offset].flags & GPIO_V2_LINE_FLAG_ACTIVE_LOW;
        // (sampled == 1) != active_low turns the logical sample back into a physical high: 1 on a
        // normal line, 0 on an active-low one. A result of 0 makes the waiter sample at once
        // instead of sleeping past the fall.
        if (in < 0 && request.sampled[i] >= 0 && (request.sampled[i] == 1) != active_low &&
            board::peek(static_cast<int>(offset)) == 0)
            in = 0;
        // Negative times are left out, so soonest stays -1 unless some line has a change ahead.
        // With 500, -1 and 200 the answer is 200.
        if (in >= 0 && (soonest < 0 || in < soonest)) soonest = in;
    }
    return soonest;
}

// Shared by request_lines and set_config, and expects flags that validate_flags accepted. The new
// flags replace the old ones completely.
void GpioChip::configure(std::uint32_t offset, std::uint64_t flags, bool value) {
    Line& line = lines_[offset];
    line.flags = flags;
    const bool active_low = flags & GPIO_V2_LINE_FLAG_ACTIVE_LOW;
    int pull = -1;  // no bias flag: the line keeps the bias it has
    if (flags & GPIO_V2_LINE_FLAG_BIAS_PULL_UP) pull = 1;
    if (flags & (GPIO_V2_LINE_FLAG_BIAS_PULL_DOWN | GPIO_V2_LINE_FLAG_BIAS_DISABLED)) pull = 0;
    if (flags & GPIO_V2_LINE_FLAG_OUTPUT) {
        line.output = true;
        // Logical to physical: value 1 on an active-low line drives low, value 0 drives high.
        line.level = value != active_low;
        if (offset < board::kHeaderLines) board::drive(static_cast<int>(offset), line.level);
    } else if (flags & GPIO_V2_LINE_FLAG_INPUT) {
        line.output = false;
        if (pull >= 0) line.pull = pull;
        // A pull of -1 is passed on as it is, so the board is told that no bias was asked for.
        if (offset < board::kHeaderLines) board::make_input(static_cast<int>(offset), pull);
    }
    // Neither direction flag: the line keeps its direction ("as is").
}

bool GpioChip::physical_level(std::uint32_t offset) {
    const Line& line = lines_[offset];
    if (offset < board::kHeaderLines) return board::read(static_cast<int>(offset)) != 0;
    return line.output ? line.level : line.pull != 0;
}

int GpioChip::get_values(int id, gpio_v2_line_values& values) {
    const auto found = requests_.find(id);
    if (found == requests_.end()) return EINVAL;
    const auto& offsets = found->second.offsets;
    std::uint64_t bits = 0;
    bool any = false;
    for (std::size_t i = 0; i < offsets.size(); ++i) {
        if (!(values.mask >> i & 1u)) continue;
        any = true;
        const bool active_low = lines_[offsets[i]].flags & GPIO_V2_LINE_FLAG_ACTIVE_LOW;
        if (physical_level(offsets[i]) != active_low) bits |= std::uint64_t{1} << i;
    }
    if (!any) return EINVAL;
    values.bits = bits;
    return 0;
}

int GpioChip::set_values(int id, const gpio_v2_line_values& values) {
    const auto found = requests_.find(id);
    if (found == requests_.end()) return EINVAL;
    const auto& offsets = found->second.offsets;
    bool any = false;
    for (std::size_t i = 0; i < offsets.size(); ++i) {
        if (!(values.mask >> i & 1u)) continue;
        any = true;
        // The permission pass ends before the first write, so one input among the selected lines
        // stops the whole call and no output changes.
        if (!lines_[offsets[i]].output) return EPERM;
    }
    if (!any) return EINVAL;
    for (std::size_t i = 0; i < offsets.size(); ++i) {
        if (!(values.mask >> i & 1u)) continue;
        Line& line = lines_[offsets[i]];
        const bool active_low = line.flags & GPIO_V2_LINE_FLAG_ACTIVE_LOW;
        line.level = (values.bits >> i & 1u) != active_low;
        if (offsets[i] < board::kHeaderLines) board::drive(static_cast<int>(offsets[i]), line.level);
    }
    return 0;
}

int GpioChip::set_config(int id, const gpio_v2_line_config& config) {
    const auto found = requests_.find(id);
    if (found == requests_.end()) return EINVAL;
    const auto& offsets = found->second.offsets;
    if (int error = validate_config(config, static_cast<unsigned>(offsets.size()))) return error;
    // Nothing is merged with the earlier configuration: an output whose value attribute is missing
    // from the new config goes to logical 0.
    for (unsigned i = 0; i < offsets.size(); ++i) configure(offsets[i], line_flags(config, i), line_output_value(config, i));
    return 0;
}

// Held lines can't be in a request, so this never frees one of them. An unknown id does nothing.
// line.pull is left alone, so a later request without a bias flag finds the earlier bias.
void GpioChip::release(int id) {
    const auto found = requests_.find(id);
    if (found == requests_.end()) return;
    for (std::uint32_t offset : found->second.offsets) {
        Line& line = lines_[offset];
        line.requested = false;
        line.consumer.clear();
        line.flags = 0;
        line.output = false;
        if (offset < board::kHeaderLines) board::release(static_cast<int>(offset));
    }
    // The erase comes last because the loop walks the offsets stored in this entry; events not yet
    // taken go with it.
    requests_.erase(found);
}

}  // namespace vkernel
