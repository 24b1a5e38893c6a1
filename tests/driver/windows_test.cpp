// Partial windows: EPD_Dis_Part and the five-window EPD_Dis_Part_myself.
#include <array>
#include <cstdint>
#include <initializer_list>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "driver_fixture.h"

namespace {

using epd_test::Stream;

Stream reset_pulse() { return Stream{}.reset(0).reset(1); }
Stream part_refresh() { return Stream{}.cmd(0x22, {0xFF}).cmd(0x20).busy(); }

Stream window(std::initializer_list<std::uint8_t> columns, std::initializer_list<std::uint8_t> rows,
              std::uint8_t column_counter, std::initializer_list<std::uint8_t> row_counter,
              std::span<const std::uint8_t> image, std::uint8_t ram = 0x24) {
    return Stream{}
        .cmd(0x44, columns)
        .cmd(0x45, rows)
        .cmd(0x4E, {column_counter})
        .cmd(0x4F, row_counter)
        .cmd(ram)
        .data(image);
}

// Five different window images of 32 rows of 8 bytes.
std::array<std::array<std::uint8_t, 256>, 5> digit_images() {
    std::array<std::array<std::uint8_t, 256>, 5> images{};
    for (std::size_t k = 0; k < images.size(); ++k) {
        for (std::size_t i = 0; i < 256; ++i) {
            images[k][i] = static_cast<std::uint8_t>(51 * k + 3 * i + 1);
        }
    }
    return images;
}

// The counter's call: 32 rows, width 64, x 40, the five y of the clock.
TEST_F(DriverTest, FiveWindowsOfTheCounter) {
    const auto images = digit_images();
    EPD_Dis_Part_myself(40, 188, images[0].data(), 40, 156, images[1].data(), 40, 114, images[2].data(), 40, 74,
                        images[3].data(), 40, 42, images[4].data(), 32, 64);
    const Stream expected = reset_pulse()
                                .cmd(0x3C, {0x80})
                                .then(window({0x0A, 0x03}, {0x3E, 0xF9, 0x1E, 0xF9}, 0x0A, {0xBB, 0x00}, images[0]))
                                .then(window({0x0A, 0x03}, {0x5E, 0xF9, 0x3E, 0xF9}, 0x0A, {0x9B, 0x00}, images[1]))
                                .then(window({0x0A, 0x03}, {0x88, 0xF9, 0x68, 0xF9}, 0x0A, {0x71, 0x00}, images[2]))
                                .then(window({0x0A, 0x03}, {0xB0, 0xF9, 0x90, 0xF9}, 0x0A, {0x49, 0x00}, images[3]))
                                .then(window({0x0A, 0x03}, {0xD0, 0xF9, 0xB0, 0xF9}, 0x0A, {0x29, 0x00}, images[4]))
                                .then(part_refresh())
                                // The same windows into the 0x26 RAM: the next partial refresh
                                // compares with what the glass now shows.
                                .then(window({0x0A, 0x03}, {0x3E, 0xF9, 0x1E, 0xF9}, 0x0A, {0xBB, 0x00}, images[0], 0x26))
                                .then(window({0x0A, 0x03}, {0x5E, 0xF9, 0x3E, 0xF9}, 0x0A, {0x9B, 0x00}, images[1], 0x26))
                                .then(window({0x0A, 0x03}, {0x88, 0xF9, 0x68, 0xF9}, 0x0A, {0x71, 0x00}, images[2], 0x26))
                                .then(window({0x0A, 0x03}, {0xB0, 0xF9, 0x90, 0xF9}, 0x0A, {0x49, 0x00}, images[3], 0x26))
                                .then(window({0x0A, 0x03}, {0xD0, 0xF9, 0xB0, 0xF9}, 0x0A, {0x29, 0x00}, images[4], 0x26));
    EXPECT_TRUE(epd_test::SameEvents(sent(), expected.events()));
    EXPECT_EQ(vboard::violation_count(), 0);
}

// One window starts a row later than window 1 of the counter's call and
// differs from it only there.
TEST_F(DriverTest, OneWindowAgainstWindowOneOfTheCounter) {
    const auto images = digit_images();
    EPD_Dis_Part(40, 188, images[0].data(), 32, 64);
    const Stream expected = reset_pulse()
                                .cmd(0x3C, {0x80})
                                .then(window({0x0A, 0x03}, {0x3D, 0xF9, 0x1E, 0xF9}, 0x0A, {0xBC, 0x00}, images[0]))
                                .then(part_refresh());
    EXPECT_TRUE(epd_test::SameEvents(sent(), expected.events()));
}

enum class Form { One, Five };

struct EdgeCase {
    std::string name;
    Form form;
    std::uint32_t x, y, rows, width;
    std::array<std::uint8_t, 2> columns;
    std::array<std::uint8_t, 4> row_window;
    std::array<std::uint8_t, 2> row_counter;
    std::size_t image_bytes;
    int columns_outside_ram = 0;  // window and counter bytes the panel refuses (violations)
};

void PrintTo(const EdgeCase& c, std::ostream* out) { *out << c.name; }

class WindowEdges : public DriverTest, public testing::WithParamInterface<EdgeCase> {};

// In the five-window form all five windows get the case's values here.
TEST_P(WindowEdges, SendsTheWindowBytes) {
    const EdgeCase& c = GetParam();
    std::array<std::uint8_t, 64> image{};
    for (std::size_t i = 0; i < image.size(); ++i) {
        image[i] = static_cast<std::uint8_t>(7 * i + 1);
    }
    const auto* p = image.data();
    if (c.form == Form::One) {
        EPD_Dis_Part(c.x, c.y, p, c.rows, c.width);
    } else {
        EPD_Dis_Part_myself(c.x, c.y, p, c.x, c.y, p, c.x, c.y, p, c.x, c.y, p, c.x, c.y, p, c.rows, c.width);
    }
    const auto& rw = c.row_window;
    const auto& rc = c.row_counter;
    const auto one = [&](std::uint8_t ram) {
        return window({c.columns[0], c.columns[1]}, {rw[0], rw[1], rw[2], rw[3]}, c.columns[0], {rc[0], rc[1]},
                      std::span{image}.first(c.image_bytes), ram);
    };
    const int windows = c.form == Form::One ? 1 : 5;
    Stream expected = reset_pulse().cmd(0x3C, {0x80});
    for (int k = 0; k < windows; ++k) expected.then(one(0x24));
    expected.then(part_refresh());
    if (c.form == Form::Five)
        for (int k = 0; k < windows; ++k) expected.then(one(0x26));
    std::vector<vboard::Event> traffic = sent();
    std::erase_if(traffic, [](const vboard::Event& e) { return e.kind == vboard::EventKind::Violation; });
    EXPECT_TRUE(epd_test::SameEvents(traffic, expected.events()));
    EXPECT_EQ(vboard::violation_count(), c.columns_outside_ram);
}

INSTANTIATE_TEST_SUITE_P(
    Driver, WindowEdges,
    testing::Values(
        // Rows past 255: the high parts count like the low parts.
        EdgeCase{"OneRow300", Form::One, 0, 300, 10, 16, {0x0F, 0x0E}, {0xCD, 0xF8, 0xC4, 0xF8}, {0x2C, 0x01}, 20},
        EdgeCase{"FiveRow300", Form::Five, 0, 300, 10, 16, {0x0F, 0x0E}, {0xCE, 0xF8, 0xC4, 0xF8}, {0x2B, 0x01}, 20},
        // y 0: the five-window F wraps to 0xFFFFFFFF, yet its high part is 0.
        EdgeCase{"FiveRow0", Form::Five, 40, 0, 1, 64, {0x0A, 0x03}, {0xFA, 0xF9, 0xF9, 0xF9}, {0xFF, 0x00}, 8},
        EdgeCase{"OneRow0", Form::One, 40, 0, 1, 64, {0x0A, 0x03}, {0xF9, 0xF9, 0xF9, 0xF9}, {0x00, 0x00}, 8},
        // Only whole byte columns of x count.
        EdgeCase{"X8", Form::One, 8, 10, 2, 16, {0x0E, 0x0D}, {0xEF, 0xF9, 0xEE, 0xF9}, {0x0A, 0x00}, 4},
        EdgeCase{"X13", Form::One, 13, 10, 2, 16, {0x0E, 0x0D}, {0xEF, 0xF9, 0xEE, 0xF9}, {0x0A, 0x00}, 4},
        // Past the panel's width: the columns wrap below 0, outside the RAM.
        EdgeCase{"X128", Form::One, 128, 10, 2, 16, {0xFF, 0xFE}, {0xEF, 0xF9, 0xEE, 0xF9}, {0x0A, 0x00}, 4, 3},
        // Width 12 is one byte column; the byte count drops its remainder.
        EdgeCase{"Width12", Form::One, 0, 10, 2, 12, {0x0F, 0x0F}, {0xEF, 0xF9, 0xEE, 0xF9}, {0x0A, 0x00}, 3},
        EdgeCase{"Rows3Width12", Form::One, 0, 10, 3, 12, {0x0F, 0x0F}, {0xEF, 0xF9, 0xED, 0xF9}, {0x0A, 0x00}, 4},
        // No rows: no image bytes, the rest is still sent; L is y - 1.
        EdgeCase{"Rows0", Form::One, 0, 10, 0, 16, {0x0F, 0x0E}, {0xEF, 0xF9, 0xF0, 0xF9}, {0x0A, 0x00}, 0},
        EdgeCase{"FiveRows0", Form::Five, 0, 10, 0, 16, {0x0F, 0x0E}, {0xF0, 0xF9, 0xF0, 0xF9}, {0x09, 0x00}, 0}),
    [](const testing::TestParamInfo<EdgeCase>& info) { return info.param.name; });

}  // namespace
