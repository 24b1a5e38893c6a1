// The model's command table against the controller's datasheet: the table
// (Table 7-1) is read from the datasheet's text, and every command's code,
// data count and page must agree with the model's row. Skipped where the
// datasheet's text is not at hand (it is not part of the project).
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <string>

#include "model/command_table.h"

namespace {

using vboard::detail::find_command;
using vboard::detail::kAnyCount;
using vboard::detail::kCommandTable;

struct DatasheetRow {
    int data_rows = 0;  // rows with D/C# 1 written by the program (R/W# 0)
    int page = 0;
};

// Table 7-1 as the text shows it: a command row "0 0 XX ...", then its data
// rows "0 1 ..."; the page is that of the next "P n/46" footer.
std::map<int, DatasheetRow> read_command_table(std::ifstream& in) {
    const std::regex command_row(R"(^\s*0\s+0\s+([0-9A-F]{2})\s)");
    const std::regex write_row(R"(^\s*0\s+1\s)");
    const std::regex footer(R"(P\s+(\d+)/46)");
    std::map<int, DatasheetRow> rows;
    std::vector<int> awaiting_page;
    int current = -1;
    bool in_table = false;
    std::string line;
    std::smatch m;
    while (std::getline(in, line)) {
        if (!in_table) {
            in_table = line.find("Table 7-1: Command Table") != std::string::npos;
            continue;
        }
        if (line.starts_with("8 COMMAND DESCRIPTION")) break;
        if (std::regex_search(line, m, footer)) {
            for (int code : awaiting_page) rows[code].page = std::stoi(m[1]);
            awaiting_page.clear();
        } else if (std::regex_search(line, m, command_row)) {
            current = std::stoi(m[1], nullptr, 16);
            rows[current] = {};
            awaiting_page.push_back(current);
        } else if (current >= 0 && std::regex_search(line, write_row)) {
            ++rows[current].data_rows;
        }
    }
    return rows;
}

TEST(CommandTable, AgreesWithTheDatasheetsTable) {
    std::ifstream in(EPD_DATASHEET_TEXT);
    if (!in) GTEST_SKIP() << "no datasheet text at " << EPD_DATASHEET_TEXT;
    const std::map<int, DatasheetRow> datasheet = read_command_table(in);
    ASSERT_GE(datasheet.size(), 40u) << "the datasheet's table was not found";

    // Where the table's rows do not give the count: the RAM writes take any
    // number of bytes, and the LUT's 153 bytes are given in its description.
    const std::map<int, int> counts_from_the_text = {{0x24, kAnyCount}, {0x26, kAnyCount}, {0x32, 153}};
    for (const auto& [code, row] : datasheet) {
        const auto* spec = find_command(static_cast<std::uint8_t>(code));
        ASSERT_NE(spec, nullptr) << "cmd " << std::hex << code << " of the datasheet is not in the model's table";
        const auto special = counts_from_the_text.find(code);
        EXPECT_EQ(spec->data_count, special == counts_from_the_text.end() ? row.data_rows : special->second)
            << spec->name;
        EXPECT_EQ(spec->page, row.page) << spec->name;
    }
    for (const auto& spec : kCommandTable)
        EXPECT_TRUE(datasheet.contains(spec.code)) << spec.name << " is not in the datasheet's table";
}

}  // namespace
