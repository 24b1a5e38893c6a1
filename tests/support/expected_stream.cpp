/*
 * Builds lists of expected panel events, picks the sent events out of the board's record, and
 * compares two lists with a readable message on failure. The Stream methods append to one vector
 * and return the stream itself, so calls chain in wire order. SameEvents and SameLines share one
 * comparison and differ only in how an item is turned into text. That comparison finds the first
 * index where the sides part and prints the surroundings of that index from both.
 */
#include "expected_stream.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

namespace epd_test {

namespace {

Event make(EventKind kind, std::uint32_t value) { return Event{kind, value, {}}; }

constexpr std::size_t kContext = 3;

// Prints the items of one side from `center` - kContext to `center` +
// kContext, marking `center`; "(end)" shows where the side runs out.
template <typename T, typename Format>
void show_context(std::ostream& out, const char* side, const std::vector<T>& items, std::size_t center, Format format) {
    out << side << ":\n";
    // The index is unsigned, so it is clamped before subtracting: center 5 starts at 2, center 2
    // starts at 0.
    const std::size_t begin = center > kContext ? center - kContext : 0;
    for (std::size_t i = begin; i < items.size() && i <= center + kContext; ++i) {
        out << (i == center ? "  > [" : "    [") << i << "] " << format(items[i]) << "\n";
    }
    // The end mark is printed when the index one past the last item falls inside the window. With
    // 5 items and center 5, items 2 to 4 are followed by "  > [5] (end)".
    if (center + kContext >= items.size()) {
        out << (center == items.size() ? "  > [" : "    [") << items.size() << "] (end)\n";
    }
}

template <typename T, typename Format>
testing::AssertionResult compare(const std::vector<T>& actual, const std::vector<T>& expected, Format format) {
    const std::size_t common = std::min(actual.size(), expected.size());
    std::size_t first = 0;
    // Stops at the first unequal pair, or at the shorter length when one side is a prefix of the
    // other; only then do the sizes decide.
    while (first < common && actual[first] == expected[first]) {
        ++first;
    }
    if (first == common && actual.size() == expected.size()) {
        return testing::AssertionSuccess();
    }
    std::ostringstream out;
    if (first < common) {
        out << "first difference at index " << first;
    } else if (actual.size() < expected.size()) {
        out << (expected.size() - actual.size()) << " expected item(s) missing at the end, from index " << first;
    } else {
        out << (actual.size() - expected.size()) << " item(s) left over at the end, from index " << first;
    }
    out << " (actual " << actual.size() << " items, expected " << expected.size() << ")\n";
    show_context(out, "expected", expected, first, format);
    show_context(out, "actual", actual, first, format);
    return testing::AssertionFailure() << out.str();
}

}  // namespace

Event reset_event(std::uint32_t level) { return make(EventKind::Reset, level); }
Event cmd_event(std::uint8_t command) { return make(EventKind::Cmd, command); }
Event data_event(std::uint8_t byte) { return make(EventKind::Data, byte); }
Event busy_event() { return make(EventKind::Busy, 0); }
Event sleep_event(std::uint32_t ms) { return make(EventKind::Sleep, ms); }

Stream& Stream::reset(std::uint32_t level) {
    events_.push_back(reset_event(level));
    return *this;
}

Stream& Stream::cmd(std::uint8_t command, std::initializer_list<std::uint8_t> data_bytes) {
    events_.push_back(cmd_event(command));
    return data(data_bytes);
}

Stream& Stream::data(std::initializer_list<std::uint8_t> bytes) {
    return data(std::span<const std::uint8_t>{bytes.begin(), bytes.size()});
}

Stream& Stream::data(std::span<const std::uint8_t> bytes) {
    // Each byte becomes its own event, so a failed comparison points at the exact byte.
    for (const std::uint8_t byte : bytes) {
        events_.push_back(data_event(byte));
    }
    return *this;
}

Stream& Stream::data_repeated(std::uint8_t byte, std::size_t count) {
    events_.insert(events_.end(), count, data_event(byte));
    return *this;
}

Stream& Stream::busy() {
    events_.push_back(busy_event());
    return *this;
}

Stream& Stream::sleep(std::uint32_t ms) {
    events_.push_back(sleep_event(ms));
    return *this;
}

Stream& Stream::then(const Stream& more) {
    events_.insert(events_.end(), more.events_.begin(), more.events_.end());
    return *this;
}

// A caller notes the number of events before an action and passes it here; an index at or past the
// end gives an empty list.
std::vector<Event> events_since(std::size_t from) {
    const auto& all = vboard::events();
    std::vector<Event> picked;
    for (std::size_t i = from; i < all.size(); ++i) {
        if (all[i].kind != EventKind::Refresh && all[i].kind != EventKind::Note) {
            picked.push_back(all[i]);
        }
    }
    return picked;
}

testing::AssertionResult SameEvents(const std::vector<Event>& actual, const std::vector<Event>& expected) {
    return compare(actual, expected, [](const Event& event) { return vboard::log_line(event); });
}

testing::AssertionResult SameLines(const std::vector<std::string>& actual, const std::vector<std::string>& expected) {
    return compare(actual, expected, [](const std::string& line) { return line; });
}

std::string capture_stdout(const std::function<void()>& action) {
    // Text still buffered from before would otherwise be flushed into the capture. The second
    // flush is needed for the opposite reason: it brings the action's own text in before the
    // capture is read.
    std::fflush(stdout);
    testing::internal::CaptureStdout();
    action();
    std::fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

}  // namespace epd_test
