#include "import/defaulted_rows.h"

#include <gtest/gtest.h>

namespace korvel {
namespace {

TEST(RowsWithDefaultsTest, KeepsRowsWithAnyDefaultedCellWithinTheRowCount)
{
    StagingGrid grid;
    grid.SetRowCount(7);
    grid.SetStatus(0, 1, csOmitted);   // first column
    grid.SetStatus(29, 3, csInvalid);  // last column
    grid.SetStatus(5, 4, csOmitted);
    grid.SetStatus(6, 4, csInvalid);
    grid.SetStatus(2, 6, csInvalid);
    EXPECT_EQ(RowsWithDefaults(grid), (std::vector<int>{1, 3, 4, 6}));

    // Rows hidden by a smaller count are left out; the header row never counts.
    grid.SetStatus(3, 0, csInvalid);
    grid.SetRowCount(5);
    EXPECT_EQ(RowsWithDefaults(grid), (std::vector<int>{1, 3, 4}));
}

TEST(RowsWithDefaultsTest, CountsRowsWithRefusedAndWithAnyDefaultWithinTheRowCount)
{
    StagingGrid grid;
    grid.SetRowCount(7);
    EXPECT_EQ(CountGridRows(grid), (GridRowCounts{6, 0, 0}));
    grid.SetStatus(0, 1, csOmitted);   // defaulted only
    grid.SetStatus(29, 3, csInvalid);  // refused only
    grid.SetStatus(5, 4, csOmitted);   // both in one row counts once each
    grid.SetStatus(6, 4, csInvalid);
    grid.SetStatus(3, 0, csInvalid);   // the header row never counts
    grid.SetStatus(2, 6, csInvalid);
    EXPECT_EQ(CountGridRows(grid), (GridRowCounts{6, 3, 4}));
    grid.SetRowCount(5);
    EXPECT_EQ(CountGridRows(grid), (GridRowCounts{4, 2, 3}));
    grid.SetRowCount(2);
    EXPECT_EQ(CountGridRows(grid), (GridRowCounts{1, 0, 1}));
}

}  // namespace
}  // namespace korvel
