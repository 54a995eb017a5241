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

namespace korvel {
namespace {

// A grid of the given codes; a code written "*" is automatic (its Code cell
// csOmitted, as the import leaves it) and takes its number from the numbering.
StagingGrid GridOfCodes(const std::vector<std::string>& codes)
{
    ImportState state;
    state.grid.SetRowCount(static_cast<int>(codes.size()) + 1);
    for (std::size_t i = 0; i < codes.size(); ++i) {
        const int row = static_cast<int>(i) + 1;
        if (codes[i] == "*")
            state.grid.SetStatus(kCodeFieldIndex, row, csOmitted);
        else
            state.grid.SetCell(kCodeFieldIndex, row, codes[i]);
    }
    AssignMissingCodes(state);
    return state.grid;
}

std::vector<std::string> Codes(const StagingGrid& grid)
{
    std::vector<std::string> codes;
    for (int row = 1; row < grid.RowCount(); ++row)
        codes.emplace_back(grid.Cell(kCodeFieldIndex, row));
    return codes;
}

TEST(AutomaticCodes, CountsTheRowsThatWouldUpdateExistingProducts)
{
    struct Case {
        std::vector<std::string> codes;
        ProductCodes existing;
        std::size_t rows;
        std::size_t automatic;
    };
    const Case cases[] = {
        {{"*", "*", "*"}, {"1", "3", "A"}, 2, 2},       // automatic 1 and 3 hit products 1 and 3
        {{"1", "*", "*"}, {"1", "2"}, 2, 1},            // the file's own 1, and automatic 2 (then 3)
        {{"A", "*"}, {"A", "01", " 1"}, 1, 0},          // "01" and " 1" are other codes than 1
        {{"*", "*"}, {}, 0, 0},
        {{"B", "C"}, {"B", "C"}, 2, 0},
    };
    for (const Case& c : cases) {
        const StagingGrid grid = GridOfCodes(c.codes);
        EXPECT_EQ(CountRowsWithCodesAmong(grid, c.existing), c.rows);
        EXPECT_EQ(CountAutomaticCodesAmong(grid, c.existing), c.automatic);
    }
}

TEST(AutomaticCodes, RenumbersAfterTheHighestCodeOfTheListInTheirRange)
{
    struct Case {
        std::vector<std::string> codes;
        ProductCodes existing;
        std::uint64_t first;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {{"*", "A", "*"}, {"1", "2", "X"}, 3, {"3", "A", "4"}},
        {{"*", "*"}, {}, 1, {"1", "2"}},
        // Not in the range or not canonical: no start; still skipped when reached.
        {{"*", "*", "*"}, {"5", "128001", "07", "6 "}, 6, {"6", "7", "8"}},
        {{"*", "*"}, {"3", "4", "6"}, 7, {"7", "8"}},
        // A code the file gave a row is skipped too.
        {{"8", "*", "9", "*"}, {"7"}, 8, {"8", "10", "9", "11"}},
        // Past the range the numbers go on, skipping the list's codes there.
        {{"*", "*", "*"}, {"128000", "128002"}, 128001, {"128001", "128003", "128004"}},
        {{"*"}, {"99999999999999999999999"}, 1, {"1"}},
    };
    for (const Case& c : cases) {
        StagingGrid grid = GridOfCodes(c.codes);
        EXPECT_EQ(FirstNumberAfterCodes(c.existing), c.first);
        RenumberAutomaticCodes(grid, c.existing);
        EXPECT_EQ(Codes(grid), c.expected);
        EXPECT_EQ(CountAutomaticCodesAmong(grid, c.existing), 0u);
        for (int row = 1; row < grid.RowCount(); ++row)
            EXPECT_EQ(HasAutomaticCode(grid, row), c.codes[static_cast<std::size_t>(row) - 1] == "*");
    }
}

}  // namespace
}  // namespace korvel
