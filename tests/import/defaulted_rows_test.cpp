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

}  // namespace
}  // namespace korvel
