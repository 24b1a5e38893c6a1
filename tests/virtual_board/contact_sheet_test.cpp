// contact-sheet.png: one cell per glass-changing refresh, in order, each the
// refresh's picture at twice the size under a label with its number and kind.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "board_link.h"
#include "outputs/glass_png.h"
#include "sheet_reader.h"
#include "test_files.h"

namespace {

namespace fs = std::filesystem;

void finish_quietly() {
    testing::internal::CaptureStderr();
    vboard::finish();
    testing::internal::GetCapturedStderr();
}

// Both RAMs filled whole: byte k of the 0x24 RAM is bw + 3k, so the glass
// changes along both of its axes; the 0x26 RAM holds `red` in every seventh byte.
void fill_rams(vboard_test::Link& link, std::uint8_t bw, std::uint8_t red) {
    link.address(0x03, 0, 15, 0, 249, 0, 0);
    link.cmd(0x24);
    for (int k = 0; k < 4000; ++k) link.data({static_cast<std::uint8_t>(bw + 3 * k)});
    link.address(0x03, 0, 15, 0, 249, 0, 0);
    link.cmd(0x26);
    for (int k = 0; k < 4000; ++k) link.data({static_cast<std::uint8_t>(k % 7 == 0 ? red : 0)});
}

TEST(ContactSheet, HoldsEachGlassChangingRefreshInOrderUnderItsLabel) {
    const std::string dir = epd_test::fresh_dir("vboard_sheet_cells");
    vboard::Options options;
    options.out_dir = dir;
    auto link = vboard_test::fresh_board(options);

    struct Step {
        std::uint8_t control, bw, red;
    };
    // Every glass differs from the others; 0xB1 drives no glass and makes no cell.
    const std::vector<Step> steps = {{0xF7, 0xAA, 0x00}, {0xC7, 0xFF, 0x0F}, {0xF4, 0xF0, 0x00},
                                     {0xB1, 0x00, 0xFF}, {0xFF, 0x0F, 0x00}, {0xD7, 0x55, 0x81}};
    for (const Step& step : steps) {
        fill_rams(link, step.bw, step.red);
        link.refresh(step.control);
    }
    const std::vector<std::string> labels = {"1 full", "2 fast", "3 base map", "4 partial", "5 0xD7"};
    ASSERT_EQ(vboard::refresh_count(), 5);
    finish_quietly();

    const auto sheet = sheet_test::read_picture(dir + "/contact-sheet.png");
    ASSERT_TRUE(sheet);
    const vboard::SheetSize size = vboard::contact_sheet_size(5);
    ASSERT_EQ(sheet->width, size.width);
    ASSERT_EQ(sheet->height, size.height);
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE("cell " + std::to_string(i + 1));
        const vboard::SheetCell cell = vboard::contact_sheet_cell(i, 5);
        std::string why;
        const auto glass = sheet_test::cell_glass(*sheet, cell, why);
        ASSERT_TRUE(glass) << why;
        EXPECT_EQ(*glass, vboard::refresh_glasses()[i]);
        vboard::Glass png{};
        char name[32];
        std::snprintf(name, sizeof name, "/refresh-%03d.png", i + 1);
        ASSERT_TRUE(vboard::read_glass_png(dir + name, png));
        EXPECT_EQ(*glass, png);
        EXPECT_EQ(sheet_test::cell_label(*sheet, cell), labels[i]);
    }
    // The sixth place of the second row is empty: background only.
    const vboard::SheetCell empty = vboard::contact_sheet_cell(5, 5);
    const sheet_test::Rgb background = sheet->at(0, 0);
    for (int y = empty.label_y; y < empty.glass_y + vboard::kSheetCellHeight; ++y)
        for (int x = empty.glass_x - 1; x <= empty.glass_x + vboard::kSheetCellWidth; ++x)
            ASSERT_EQ(sheet->at(x, y), background) << x << ", " << y;
}

TEST(ContactSheet, IsWrittenOnlyAfterARefreshAndAnEarlierOneIsRemoved) {
    const std::string dir = epd_test::fresh_dir("vboard_sheet_none");
    fs::create_directories(dir);
    std::ofstream(dir + "/contact-sheet.png") << "from an earlier run";
    vboard::Options options;
    options.out_dir = dir;
    auto link = vboard_test::fresh_board(options);
    EXPECT_FALSE(fs::exists(dir + "/contact-sheet.png"));
    link.refresh(0xB1);  // no glass change: no refresh line, no cell
    finish_quietly();
    EXPECT_FALSE(fs::exists(dir + "/contact-sheet.png"));

    // One refresh: a sheet one cell wide.
    link = vboard_test::fresh_board(options);
    link.refresh(0xF7);
    finish_quietly();
    const auto sheet = sheet_test::read_picture(dir + "/contact-sheet.png");
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->width, vboard::contact_sheet_size(1).width);
    EXPECT_LT(sheet->width, 2 * vboard::kSheetCellWidth);
    EXPECT_EQ(sheet_test::cell_label(*sheet, vboard::contact_sheet_cell(0, 1)), "1 full");
}

}  // namespace
