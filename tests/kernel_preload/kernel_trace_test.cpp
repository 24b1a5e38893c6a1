// What the panel saw of kernel_ioctls' pi4 run: the bytes of its SPI
// messages with their data/command levels, the violations of the bus
// settings, the one logged sleep (wire.log), and the chip-select
// assertions of each message's transfers (the VCD).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_files.h"
#include "vcd_reader.h"

namespace {

const std::string kRun = EPD_KERNEL_RUN_DIR;

TEST(KernelFrontDoorTrace, WireLogHasTheMessagesBytesViolationsAndTheMainThreadsSleep) {
    const std::vector<std::string> expected = {
        "reset 1",  // the output request's initial value
        "cmd 44",
        "data 00",
        "data 0F",
        "cmd 45",
        "data 00",
        "data 00",
        "data F9",
        "data 00",
        "violation SPI clock 32000000 Hz above the panel's 20000000",
        "cmd 4E",
        "data 00",  // no tx_buf: the bus clocks out zeros
        "cmd 4F",
        "violation SPI mode 3, the panel reads mode 0",
        "data 00",
        "violation SPI words of 16 bits, the panel reads 8",
        "data 00",
        "sleep 3",  // not the monotonic, absolute or other thread's sleeps
        "end refreshes=0 violations=3 notes=0 asleep=no glass=white",
    };
    EXPECT_EQ(epd_test::split_lines(epd_test::read_file(kRun + "/wire.log")), expected);
}

TEST(KernelFrontDoorTrace, ChipSelectSpansAMessageUnlessATransferAsksForAChange) {
    const vcd_test::Vcd vcd = vcd_test::read_vcd(kRun + "/trace.vcd");
    ASSERT_TRUE(vcd.ok) << vcd.error;
    const vcd_test::Spi spi = vcd_test::decode_spi(vcd);
    // 44 | 00 0F (two transfers) | 45 | 00 00 / F9 00 (cs_change) | 4E | 00 | 4F | 00 | 00 (16-bit words)
    EXPECT_EQ(spi.bits_per_frame, (std::vector<int>{8, 16, 8, 16, 16, 8, 8, 8, 8, 8}));
    EXPECT_EQ(spi.bits_outside_frames, 0);
    ASSERT_EQ(spi.bytes.size(), 13u);
    EXPECT_EQ(spi.bytes[1].value, 0x00);
    EXPECT_TRUE(spi.bytes[1].dc);
    EXPECT_EQ(spi.bytes[2].value, 0x0F);
    EXPECT_EQ(spi.bytes[6].value, 0xF9);
    EXPECT_FALSE(spi.bytes[8].dc);  // cmd 4E
}

}  // namespace
