#include "import/staging_grid.h"

#include <gtest/gtest.h>

#include <string>

#include "catalogue/catalogue.h"

namespace korvel {
namespace {

TEST(StagingGrid, StartsWithCaptionsAndOneEmptyDataRow)
{
    StagingGrid grid;
    EXPECT_EQ(grid.RowCount(), 2);
    for (int column = 0; column < StagingGrid::kColumnCount; ++column) {
        EXPECT_EQ(grid.Cell(column, 0), Db_Fields[column].Caption);
        EXPECT_EQ(grid.Cell(column, 1), "");
        EXPECT_EQ(grid.Status(column, 1), csValid);
    }
}

TEST(StagingGrid, ShrinkingHidesRowsWithoutClearingThem)
{
    StagingGrid grid;
    grid.SetRowCount(5);
    grid.SetCell(FieldIndex(Field::BuyPrice), 4, "kept");
    grid.SetStatus(FieldIndex(Field::BuyPrice), 4, csInvalid);
    grid.SetRowCount(2);
    grid.SetRowCount(5);
    EXPECT_EQ(grid.Cell(FieldIndex(Field::BuyPrice), 4), "kept");
    EXPECT_EQ(grid.Status(FieldIndex(Field::BuyPrice), 4), csInvalid);
}

TEST(StagingGrid, RewritingCellsKeepsEveryOtherCell)
{
    StagingGrid grid;
    grid.SetRowCount(101);
    for (int row = 1; row <= 100; ++row)
        grid.SetCell(FieldIndex(Field::Category), row, "row " + std::to_string(row));
    // Enough rewrites of one cell to make the grid reclaim its dead text several times.
    const std::string big(100000, 'x');
    for (int i = 0; i < 100; ++i)
        grid.SetCell(FieldIndex(Field::ShortDesc), 1, big + std::to_string(i));
    EXPECT_EQ(grid.Cell(FieldIndex(Field::ShortDesc), 1), big + "99");
    for (int row = 1; row <= 100; ++row)
        EXPECT_EQ(grid.Cell(FieldIndex(Field::Category), row), "row " + std::to_string(row));
    EXPECT_EQ(grid.Cell(FieldIndex(Field::Code), 0), "Code");
}

TEST(StagingGrid, ALargeTextOverwrittenOnEveryRowOfAManyRowGridStaysCheap)
{
    // What an import does when a large Long Description default is written and
    // then replaced by a later slot on every row: compacting the whole grid for
    // every few rows made this take minutes.
    constexpr int kRows = 100000;
    const std::string large(4096, 'L');
    const int longDescription = FieldIndex(Field::LongDescription);
    StagingGrid grid;
    grid.SetRowCount(kRows + 1);
    for (int row = 1; row <= kRows; ++row) {
        grid.SetCell(FieldIndex(Field::Code), row, std::to_string(row));
        grid.SetCell(longDescription, row, large);
        grid.SetCell(longDescription, row, "d" + std::to_string(row));
    }
    for (int row = 1; row <= kRows; row += 997) {
        EXPECT_EQ(grid.Cell(FieldIndex(Field::Code), row), std::to_string(row));
        EXPECT_EQ(grid.Cell(longDescription, row), "d" + std::to_string(row));
    }
    EXPECT_EQ(grid.Cell(longDescription, 0), "Long Description");
}

}  // namespace
}  // namespace korvel
