// Expected panel streams for tests on the virtual board.
//
//   const Stream expected = Stream{}.reset(0).reset(1).cmd(0x3C, {0x80}).busy();
//   EXPECT_TRUE(SameEvents(events_since(mark), expected.events()));
//
// A failing comparison names the first event that differs, shows its
// neighbours on both sides, and also fails on events missing or left over at
// the end.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <span>
#include <string>
#include <vector>

#include "virtual_board.h"

namespace epd_test {

using vboard::Event;
using vboard::EventKind;

Event reset_event(std::uint32_t level);
Event cmd_event(std::uint8_t command);
Event data_event(std::uint8_t byte);
Event busy_event();
Event sleep_event(std::uint32_t ms);

// A table of events in wire order, built step by step.
class Stream {
  public:
    Stream& reset(std::uint32_t level);
    // A command byte followed by its data bytes.
    Stream& cmd(std::uint8_t command, std::initializer_list<std::uint8_t> data = {});
    Stream& data(std::initializer_list<std::uint8_t> bytes);
    Stream& data(std::span<const std::uint8_t> bytes);
    Stream& data_repeated(std::uint8_t byte, std::size_t count);
    Stream& busy();
    Stream& sleep(std::uint32_t ms);
    Stream& then(const Stream& more);

    const std::vector<Event>& events() const { return events_; }

  private:
    std::vector<Event> events_;
};

// The board's events from index `from` on, without Refresh and Note events:
// those report what the panel made of the stream, not what was sent.
std::vector<Event> events_since(std::size_t from);

// Compares event tables; the message shows the first difference in context.
testing::AssertionResult SameEvents(const std::vector<Event>& actual, const std::vector<Event>& expected);

// The same for lines of text, e.g. vboard::api_calls().
testing::AssertionResult SameLines(const std::vector<std::string>& actual, const std::vector<std::string>& expected);

// Runs `action` and returns what it wrote to stdout (flushed first).
std::string capture_stdout(const std::function<void()>& action);

}  // namespace epd_test
