// A fresh virtual board under the program's own link for every test.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "2in13_epd.h"
#include "expected_stream.h"
#include "link_waits.h"
#include "virtual_board.h"

class BoardTest : public testing::Test {
  protected:
    // Resets the board with `options`, forgets any earlier busy timeout and
    // sets the link up; its stdout is kept in setup_output_.
    void start(const vboard::Options& options) {
        vboard::reset(options);
        epd_wait::reset_busy_timeout();
        setup_output_ = epd_test::capture_stdout([] { EPD_GPIO_Init(); });
        mark();
    }

    // From here on sent() and calls() report.
    void mark() {
        event_mark_ = vboard::events().size();
        call_mark_ = vboard::api_calls().size();
    }

    std::vector<vboard::Event> sent() const { return epd_test::events_since(event_mark_); }

    std::vector<std::string> calls() const {
        const auto& all = vboard::api_calls();
        return {all.begin() + static_cast<std::ptrdiff_t>(call_mark_), all.end()};
    }

    std::string setup_output_;

  private:
    std::size_t event_mark_ = 0;
    std::size_t call_mark_ = 0;
};

// A board with a working panel, set up and woken by one initialisation, so
// every test sees only the stream of what it calls.
class DriverTest : public BoardTest {
  protected:
    void SetUp() override {
        start({});
        EPD_HW_Init();
        mark();
    }
};
