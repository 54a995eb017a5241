/*
 * Tests the staging grid that an import fills. Row 0 holds the field captions. Lowering the row
 * count hides rows but does not clear them. Rewritten text is reclaimed without disturbing other
 * cells, and assigning a smaller grid leaves no stale rows behind. RowWriter objects fill rows of
 * their own and the grid merges them, and adopted source bytes and shared texts must stay valid
 * through later reclaiming. SaveRows and RestoreRows undo what writers did to a range of rows.
 */
#include "import/staging_grid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "catalogue/catalogue.h"

namespace korvel {
namespace {

TEST(StagingGrid, StartsWithCaptionsAndOneEmptyDataRow)
{
    StagingGrid grid;
    // A new grid counts the caption row and one data row, so it has 2 rows.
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
    // Shrinking to 2 and growing back to 5 must show row 4 as it was, text and status alike.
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
    // Each rewrite leaves about 100000 bytes of dead text, so 100 rewrites leave about 10 MB. The
    // Category cells and the Code caption then show that no live text was moved wrongly.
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
    // Each row first gets 4096 bytes and then a short text, so 100000 rows leave about 400 MB of
    // dead text for the grid to handle.
    for (int row = 1; row <= kRows; ++row) {
        grid.SetCell(FieldIndex(Field::Code), row, std::to_string(row));
        grid.SetCell(longDescription, row, large);
        grid.SetCell(longDescription, row, "d" + std::to_string(row));
    }
    // Every 997th row, from 1 to 99701, samples the whole grid without 100000 comparisons.
    for (int row = 1; row <= kRows; row += 997) {
        EXPECT_EQ(grid.Cell(FieldIndex(Field::Code), row), std::to_string(row));
        EXPECT_EQ(grid.Cell(longDescription, row), "d" + std::to_string(row));
    }
    EXPECT_EQ(grid.Cell(longDescription, 0), "Long Description");
}

TEST(StagingGrid, RowsGrownAfterTakingASmallerGridAreEmpty)
{
    // The larger grid's room outlives the assignment; rows grown into it again
    // must not show what it held.
    constexpr int kRows = 2000;
    const int category = FieldIndex(Field::Category);
    StagingGrid grid;
    grid.SetRowCount(kRows);
    for (int row = 1; row < kRows; ++row) {
        grid.SetCell(category, row, "filled");
        grid.SetStatus(category, row, csInvalid);
    }
    const StagingGrid small;
    grid = small;
    // After the assignment the grid has 2 rows again. Growing it back to 2000 must give empty
    // csValid cells, even in rows the larger grid had filled.
    grid.SetRowCount(kRows);
    for (int row = 1; row < kRows; ++row) {
        ASSERT_EQ(grid.Cell(category, row), "") << row;
        ASSERT_EQ(grid.Status(category, row), csValid) << row;
    }
}

TEST(StagingGrid, RowWritersFillTheirOwnRowsAndMergeTheirTexts)
{
    StagingGrid grid;
    grid.SetRowCount(3);
    grid.SetCell(FieldIndex(Field::Category), 2, "old");
    std::string source = "abcdef";
    auto bytes = std::shared_ptr<char[]>(new char[source.size()]);
    std::copy(source.begin(), source.end(), bytes.get());
    // The returned pointer addresses the adopted copy, so {adopted, 3} reads "abc" and {adopted +
    // 3, 3} reads "def".
    const char* const adopted = grid.AdoptSource(bytes, source.size());
    const StagingGrid::SharedText shared = grid.AddSharedText("shared");
    // The writers are made after the grid grows to 5 rows, so rows 1 to 4 exist for them to fill.
    grid.SetRowCount(5);

    StagingGrid::RowWriter first(grid);
    StagingGrid::RowWriter second(grid);
    first.SetCellInSource(FieldIndex(Field::Code), 1, {adopted, 3});
    first.SetCell(FieldIndex(Field::Category), 1, "copied 1");
    second.SetSharedCell(FieldIndex(Field::Code), 3, shared);
    second.SetCell(FieldIndex(Field::Category), 4, "copied 4");
    second.SetCell(FieldIndex(Field::Category), 4, "copied again");
    second.SetCellInSource(FieldIndex(Field::Category), 2, {adopted + 3, 3});
    // Merging second before first still gives each writer's rows. Row 4 keeps its later write, and
    // row 2's "old" is replaced by the source slice.
    grid.Merge(second);
    grid.Merge(first);

    EXPECT_EQ(grid.Cell(FieldIndex(Field::Code), 1), "abc");
    EXPECT_EQ(grid.Cell(FieldIndex(Field::Category), 1), "copied 1");
    EXPECT_EQ(grid.Cell(FieldIndex(Field::Code), 3), "shared");
    EXPECT_EQ(grid.Cell(FieldIndex(Field::Category), 4), "copied again");
    EXPECT_EQ(grid.Cell(FieldIndex(Field::Category), 2), "def");
    // The texts stay whatever the grid writes and reclaims afterwards.
    const std::string big(1 << 20, 'x');
    // Eight 1 MB writes to one cell leave about 7 MB of dead text. The copied and shared texts
    // merged earlier must survive whatever reclaiming follows.
    for (int i = 0; i < 8; ++i)
        grid.SetCell(FieldIndex(Field::LongDescription), 1, big);
    EXPECT_EQ(grid.Cell(FieldIndex(Field::Category), 1), "copied 1");
    EXPECT_EQ(grid.Cell(FieldIndex(Field::Category), 4), "copied again");
    EXPECT_EQ(grid.Cell(FieldIndex(Field::Code), 3), "shared");
}

TEST(StagingGrid, RestoredRowsAreAsTheyWereAndRowsThatHadNoRoomAreEmpty)
{
    StagingGrid grid;
    grid.SetRowCount(3);
    grid.SetCell(FieldIndex(Field::Category), 2, "kept");
    grid.SetStatus(FieldIndex(Field::Category), 2, csInvalid);
    // Rows 2 to 5 are saved while only row 2 exists, so the rows that had no room come back empty
    // and csValid.
    const StagingGrid::SavedRows saved = grid.SaveRows(2, 6);
    grid.SetRowCount(6);
    StagingGrid::RowWriter writer(grid);
    for (int row = 2; row < 6; ++row) {
        writer.SetCell(FieldIndex(Field::Category), row, "undone");
        writer.SetStatus(FieldIndex(Field::Category), row, csOmitted);
    }
    // Restoring undoes every writer change to rows 2 to 5, including the csOmitted statuses.
    grid.RestoreRows(saved);
    EXPECT_EQ(grid.Cell(FieldIndex(Field::Category), 2), "kept");
    EXPECT_EQ(grid.Status(FieldIndex(Field::Category), 2), csInvalid);
    for (int row = 3; row < 6; ++row) {
        EXPECT_EQ(grid.Cell(FieldIndex(Field::Category), row), "") << row;
        EXPECT_EQ(grid.Status(FieldIndex(Field::Category), row), csValid) << row;
    }
}

}  // namespace
}  // namespace korvel
