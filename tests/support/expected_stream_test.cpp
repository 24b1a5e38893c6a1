// The stream comparison that the other tests rely on: it must fail on a
// changed, a missing and a left-over event, and say where.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "expected_stream.h"

namespace {

using epd_test::Stream;

// Six events, since the command and its data byte count separately: reset 0, reset 1, cmd 3C, data
// 80, busy, sleep 10 at indices 0 to 5. The indices in the messages below follow from this order.
const std::vector<vboard::Event> kSent = Stream{}.reset(0).reset(1).cmd(0x3C, {0x80}).busy().sleep(10).events();

TEST(SameEvents, AcceptsEqualStreams) {
    EXPECT_TRUE(epd_test::SameEvents(kSent, kSent));
    // Two empty lists have no differing pair and equal sizes, so they match.
    EXPECT_TRUE(epd_test::SameEvents({}, {}));
}

// The stream under test is passed as actual and kSent as expected. Dropping the sleep thus leaves
// 5 against 6 items, reported as missing from index 5; an extra busy gives 7 against 6, left over
// from index 6.
TEST(SameEvents, NamesTheFirstDifferenceWithItsNeighbours) {
    const struct {
        const char* name;
        std::vector<vboard::Event> actual;
        std::vector<std::string> message_parts;
    } cases[] = {
        {"changed byte",
         Stream{}.reset(0).reset(1).cmd(0x3C, {0x81}).busy().sleep(10).events(),
         {"first difference at index 3", "  > [3] data 80", "  > [3] data 81", "    [2] cmd 3C", "    [4] busy"}},
        {"event missing at the end",
         Stream{}.reset(0).reset(1).cmd(0x3C, {0x80}).busy().events(),
         {"1 expected item(s) missing at the end, from index 5", "  > [5] sleep 10", "  > [5] (end)"}},
        {"event left over at the end",
         Stream{}.reset(0).reset(1).cmd(0x3C, {0x80}).busy().sleep(10).busy().events(),
         {"1 item(s) left over at the end, from index 6", "  > [6] busy", "  > [6] (end)"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const testing::AssertionResult result = epd_test::SameEvents(c.actual, kSent);
        ASSERT_FALSE(result);
        // Only fragments are checked, so the rest of the message may change without breaking the
        // test.
        for (const std::string& part : c.message_parts) {
            EXPECT_NE(std::string(result.message()).find(part), std::string::npos) << part;
        }
    }
}

TEST(SameLines, FailsOnADifferentLine) {
    EXPECT_TRUE(epd_test::SameLines({"a", "b"}, {"a", "b"}));
    const testing::AssertionResult result = epd_test::SameLines({"a", "c"}, {"a", "b"});
    ASSERT_FALSE(result);
    EXPECT_NE(std::string(result.message()).find("first difference at index 1"), std::string::npos);
}

}  // namespace
