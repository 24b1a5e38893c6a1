// libepaper's SPI transfers: each command byte one transfer, the data bytes
// that follow it one more, in blocks of spidev's buffer; the panel sees the
// same bytes, pauses and glass whatever the block, and a block of one byte
// is the byte-at-a-time stream of the demos.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include <epaper/epaper.hpp>

#include "library_calls.h"
#include "spidev_buffer.h"
#include "virtual_board.h"

namespace {

using epaper::Ink;
using epaper::Panel;
using epaper::Picture;
using libepaper_test::wire_lines;

TEST(SpidevBufferSize, IsTheModuleParameterWithinLgpiosLimitOrElseTheDefault) {
    const std::string path = testing::TempDir() + "libepaper_bufsiz_" + std::to_string(getpid());
    const struct {
        const char* text;
        std::size_t size;
    } cases[] = {{"4096\n", 4096},   {"1000", 1000},         {"1\n", 1},
                 {"65536\n", 65536}, {"70000\n", 65536},    {"99999999999999999999999\n", 65536},
                 {"0\n", 4096},      {"", 4096},            {"abc\n", 4096},
                 {"12abc\n", 4096},  {"-5\n", 4096},        {" 12\n", 4096}};
    for (const auto& c : cases) {
        std::FILE* file = std::fopen(path.c_str(), "w");
        ASSERT_NE(file, nullptr);
        std::fputs(c.text, file);
        std::fclose(file);
        EXPECT_EQ(epaper::detail::spidev_buffer_size(path.c_str()), c.size) << '"' << c.text << '"';
    }
    std::remove(path.c_str());
    EXPECT_EQ(epaper::detail::spidev_buffer_size(path.c_str()), 4096u) << "no such file";
}

// One SPI write: its length and the data/command level it went at.
struct Write {
    int length;
    int dc;
    bool operator==(const Write&) const = default;
};

void PrintTo(const Write& write, std::ostream* os) { *os << write.length << (write.dc ? " data" : " cmd"); }

// What one block size made of a run of the library's calls: the wire, the
// glasses and the SPI writes.
struct LinkRun {
    std::vector<std::string> wire;
    std::vector<vboard::Glass> glasses;
    std::vector<Write> writes;
};

Picture test_picture(int step) {
    Picture picture;
    epaper::Canvas canvas(picture);
    canvas.rectangle(3 + step * 20, 4, 60 + step * 20, 50, Ink::Black, true);
    canvas.text(10, 70, "transfers", epaper::Font::Size16);
    return picture;
}

LinkRun run_with_buffer(const char* bufsiz) {
    setenv("EPD_VIRTUAL_SPI_BUFSIZ", bufsiz, 1);
    vboard::Options options;
    options.record_calls = true;
    vboard::reset(options);
    {
        epaper::PanelConfig config;
        config.busy_limit = std::chrono::milliseconds(500);
        Panel panel(config);
        Picture red = test_picture(0);
        epaper::Canvas(red).rectangle(100, 10, 140, 40, Ink::Red, true);
        panel.show(red);
        panel.show_base(test_picture(0));
        panel.show_partial(test_picture(1));
        panel.show_partial(test_picture(2), epaper::Window{40, 0, 120, 60});
        panel.clear_fast();
        panel.probe();
    }
    unsetenv("EPD_VIRTUAL_SPI_BUFSIZ");
    LinkRun run;
    run.wire = wire_lines();
    run.glasses = vboard::refresh_glasses();
    int dc = 0;  // claimed low
    for (const std::string& call : vboard::api_calls()) {
        if (call.starts_with("lgGpioWrite(") && call.find(", 25, ") != std::string::npos) dc = call.ends_with("1)") ? 1 : 0;
        if (call.starts_with("lgSpiWrite(")) run.writes.push_back({std::stoi(call.substr(call.find(", ") + 2)), dc});
    }
    return run;
}

// The writes that the wire calls for with blocks of `block` bytes: one a
// command byte, at D/C low, and for each run of data bytes that nothing comes
// between, as few blocks as hold it, at D/C high.
std::vector<Write> expected_writes(const std::vector<std::string>& wire, int block) {
    std::vector<Write> writes;
    int run = 0;
    const auto end_run = [&] {
        for (; run > 0; run -= std::min(run, block)) writes.push_back({std::min(run, block), 1});
    };
    for (const std::string& line : wire) {
        if (line.starts_with("data ")) {
            ++run;
            continue;
        }
        end_run();
        if (line.starts_with("cmd ")) writes.push_back({1, 0});
    }
    end_run();
    return writes;
}

TEST(LibepaperTransfers, EachCommandsDataGoesInBlocksOfSpidevsBufferAndThePanelSeesTheSame) {
    const LinkRun bytewise = run_with_buffer("1");
    ASSERT_EQ(bytewise.glasses.size(), 5u);
    EXPECT_EQ(bytewise.writes, expected_writes(bytewise.wire, 1));
    for (const char* bufsiz : {"1000", "4096"}) {
        SCOPED_TRACE(std::string("bufsiz ") + bufsiz);
        const LinkRun run = run_with_buffer(bufsiz);
        EXPECT_EQ(run.wire, bytewise.wire);
        EXPECT_TRUE(run.glasses == bytewise.glasses);
        EXPECT_EQ(run.writes, expected_writes(run.wire, std::atoi(bufsiz)));
    }
}

}  // namespace
