// The GPIO character device of the board's header, as the kernel's GPIO uAPI
// (v2) presents it: chip and line information, line requests with their
// flags and output values, and the value reads and writes on a request.
// Every call returns 0 or the errno value the kernel would answer.
#pragma once

#include <linux/gpio.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

namespace vkernel {

// What a chip looks like to a program: its device name, label and line names.
struct ChipLayout {
    const char* name;
    const char* label;
    std::span<const char* const> line_names;
};

// A Raspberry Pi 4's gpiochip0 (the BCM2711's 58 lines) and a Raspberry Pi
// 5's RP1 chip (54 lines).
const ChipLayout& pi4_chip();
const ChipLayout& pi5_chip();

class GpioChip {
public:
    explicit GpioChip(const ChipLayout& layout);

    int chip_info(gpiochip_info& info) const;
    int line_info(gpio_v2_line_info& info) const;
    // On success `id` names the new request; the caller gives it a descriptor.
    int request_lines(const gpio_v2_line_request& request, int& id);
    int get_values(int id, gpio_v2_line_values& values);
    int set_values(int id, const gpio_v2_line_values& values);
    int set_config(int id, const gpio_v2_line_config& config);
    // The request's lines are free again and nothing drives them.
    void release(int id);

    // Edge events, as the kernel queues them on a request's descriptor: a
    // line requested (or configured) with edge flags has its level sampled
    // by each call below, and each change the flags ask for becomes a
    // gpio_v2_line_event, stamped with the event clock it names.
    bool has_edges(int id) const;
    // Samples the lines; the number of events waiting.
    std::size_t sample_events(int id);
    // Takes up to `max` waiting events, oldest first.
    std::size_t take_events(int id, gpio_v2_line_event* events, std::size_t max);
    // Nanoseconds until a line with edges may change by itself, -1 if none may.
    std::int64_t next_change_ns(int id) const;

private:
    struct Line {
        bool requested = false;
        bool kernel_owned = false;  // held by a kernel driver (the SPI chip selects) or another program
        std::string consumer;
        std::uint64_t flags = 0;  // the request's flags
        bool output = false;
        bool level = false;  // physical level driven (lines the board does not model)
        int pull = 0;        // level an undriven line reads (lines the board does not model)
    };
    struct Request {
        std::vector<std::uint32_t> offsets;
        std::vector<int> sampled;  // each line's level at the last sample, -1 before the first
        std::vector<std::uint32_t> line_seqno;
        std::uint32_t seqno = 0;
        std::vector<gpio_v2_line_event> events;
    };

    void configure(std::uint32_t offset, std::uint64_t flags, bool value);
    bool physical_level(std::uint32_t offset);

    const ChipLayout& layout_;
    std::vector<Line> lines_;
    std::map<int, Request> requests_;
    int next_id_ = 1;
};

}  // namespace vkernel
