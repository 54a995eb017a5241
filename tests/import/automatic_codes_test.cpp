#include "import/automatic_codes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "catalogue/catalogue.h"

namespace korvel {
namespace {

std::vector<std::string> Number(const std::vector<std::string>& codes)
{
    ImportState state;
    state.grid.SetRowCount(static_cast<int>(codes.size()) + 1);
    for (std::size_t i = 0; i < codes.size(); ++i)
        state.grid.SetCell(kCodeFieldIndex, static_cast<int>(i) + 1, codes[i]);
    state.MissingCodeCount = 7;
    AssignMissingCodes(state);
    EXPECT_EQ(state.MissingCodeCount, 0);
    std::vector<std::string> result;
    for (std::size_t i = 0; i < codes.size(); ++i)
        result.emplace_back(state.grid.Cell(kCodeFieldIndex, static_cast<int>(i) + 1));
    return result;
}

TEST(AssignMissingCodes, GivesTheSmallestFreeNumbersInRowOrder)
{
    struct Case {
        std::vector<std::string> codes;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {{"1", "2", "", "4", ""}, {"1", "2", "3", "4", "5"}},
        {{"", "", ""}, {"1", "2", "3"}},
        {{"2", "x", ""}, {"2", "x", "1"}},
        {{"01", ""}, {"01", "1"}},           // not canonical: does not block 1
        {{"0", "-3", ""}, {"0", "-3", "1"}},
        {{"5", "5", ""}, {"5", "5", "1"}},
        {{"1", "128001", ""}, {"1", "128001", "2"}},
        {{"128000", "1", ""}, {"128000", "1", "2"}},
        {{"+2", " 1", "$1", "1 ", ""}, {"+2", " 1", "$1", "1 ", "1"}},
        {{"1x", "0x1", "1.0", "1e0", ""}, {"1x", "0x1", "1.0", "1e0", "1"}},
        {{"2147483648", "99999999999999999999", "1", ""}, {"2147483648", "99999999999999999999", "1", "2"}},
        {{" ", "\t", "3"}, {"1", "2", "3"}},  // blank after trimming counts as empty
        {{"", "1", "", "2", ""}, {"3", "1", "4", "2", "5"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Number(c.codes), c.expected);
}

TEST(AssignMissingCodes, LooksOnlyAtRowsBelowTheRowCount)
{
    ImportState state;
    state.grid.SetRowCount(4);
    state.grid.SetCell(kCodeFieldIndex, 1, "1");
    state.grid.SetCell(kCodeFieldIndex, 2, "");
    state.grid.SetCell(kCodeFieldIndex, 3, "2");
    state.grid.SetRowCount(3);  // row 3 hidden: its code neither blocks nor gets a number
    AssignMissingCodes(state);
    EXPECT_EQ(state.grid.Cell(kCodeFieldIndex, 2), "2");
    EXPECT_EQ(state.grid.Cell(kCodeFieldIndex, 3), "2");
}

TEST(AssignMissingCodes, NumbersAGridLargerThanTheFlagArray)
{
    const int rows = 200000;
    ImportState state;
    state.grid.SetRowCount(rows + 1);
    for (int row = 1; row <= rows; ++row)
        state.grid.SetCell(kCodeFieldIndex, row, row % 2 == 0 ? std::to_string(row) : std::string());
    AssignMissingCodes(state);
    // Odd rows take the odd numbers 1, 3, 5, ... left free by the even codes.
    EXPECT_EQ(state.grid.Cell(kCodeFieldIndex, 1), "1");
    EXPECT_EQ(state.grid.Cell(kCodeFieldIndex, 3), "3");
    EXPECT_EQ(state.grid.Cell(kCodeFieldIndex, rows - 1), std::to_string(rows - 1));
}

}  // namespace
}  // namespace korvel
