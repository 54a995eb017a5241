#include "import/supplied_fields.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace korvel {
namespace {

constexpr int kBuyPrice = FieldIndex(Field::BuyPrice);
constexpr int kCategory = FieldIndex(Field::Category);
constexpr int kNormalMarkUp = FieldIndex(Field::NormalMarkUp);

TEST(SuppliedFields, AFieldIsSuppliedWhenOneRowTookItsValueFromTheFile)
{
    StagingGrid grid;
    grid.SetRowCount(5);
    for (int field = 0; field < kFieldCount; ++field)
        for (int row = 1; row < 5; ++row)
            grid.SetStatus(field, row, csOmitted);
    grid.SetStatus(kCategory, 2, csValid);       // one row of three gave a category
    grid.SetStatus(kBuyPrice, 1, csInvalid);     // refused: the default was used
    grid.SetStatus(kNormalMarkUp, 4, csValid);
    grid.SetRowCount(4);  // row 4 hidden: not a row of this import

    const std::array<bool, kFieldCount> supplied = SuppliedFields(grid);
    for (int field = 0; field < kFieldCount; ++field)
        EXPECT_EQ(supplied[static_cast<std::size_t>(field)], field == kCategory) << field;
}

TEST(SuppliedFields, NamesTheTickedFieldsFilledFromDefaultsOnly)
{
    std::array<bool, kFieldCount> supplied{};
    supplied[static_cast<std::size_t>(kCategory)] = true;
    std::array<bool, kFieldCount> replace{};
    replace.fill(true);
    replace[static_cast<std::size_t>(kNormalMarkUp)] = false;

    const std::vector<int> fields = DefaultOnlyReplacedFields(supplied, replace);
    // Code is the key, Category is in the file, Normal MarkUp is not ticked.
    EXPECT_EQ(fields.size(), static_cast<std::size_t>(kFieldCount - 3));
    EXPECT_EQ(fields.front(), FieldIndex(Field::ShortDesc));
    EXPECT_EQ(std::count(fields.begin(), fields.end(), kNormalMarkUp), 0);
    EXPECT_EQ(std::count(fields.begin(), fields.end(), kBuyPrice), 1);

    replace.fill(false);
    EXPECT_TRUE(DefaultOnlyReplacedFields(supplied, replace).empty());
}

}  // namespace
}  // namespace korvel
