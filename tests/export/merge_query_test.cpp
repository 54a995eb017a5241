/*
 * Checks that MergeQueryLines builds the merge's SQL one line per item: SELECT, one column per
 * field taken from t1 (the import table kvt) when ticked and from t2 (the price list korvtbl)
 * otherwise, then the join on code.
 */
#include "export/merge_query.h"

#include <gtest/gtest.h>

namespace korvel {
namespace {

TEST(MergeQueryLines, TickedFieldsFromTheImportOthersFromThePriceList)
{
    std::array<bool, kFieldCount> ticks{};
    ticks[FieldIndex(Field::Code)] = true;
    ticks[FieldIndex(Field::BuyPrice)] = true;
    const std::vector<std::string> lines = MergeQueryLines(ticks);
    // 35 lines: SELECT, 30 column lines, and the four FROM/WHERE lines.
    ASSERT_EQ(lines.size(), 35u);
    EXPECT_EQ(lines[0], "SELECT");
    EXPECT_EQ(lines[1], "t1.Code,");
    EXPECT_EQ(lines[2], "t2.Category,");
    EXPECT_EQ(lines[4], "t1.BuyPrice,");
    EXPECT_EQ(lines[29], "t2.PDesc,");
    EXPECT_EQ(lines[30], "t2.DispType");
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 31, lines.end()),
              (std::vector<std::string>{"FROM", "kvt t1, korvtbl t2", "WHERE", "t1.code = t2.code"}));
    // Every column line except the last ends in a comma, as SQL's select list needs.
    for (int line = 1; line < 30; ++line)
        EXPECT_EQ(lines[static_cast<std::size_t>(line)].back(), ',') << line;
}

}  // namespace
}  // namespace korvel
