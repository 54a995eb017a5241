/*
 * Tests the field catalogue: the Db_Fields table, lookup by caption through GetFieldIndex, and the
 * Field enum through FieldIndex and FieldEntry. Together the tests require the Field enum, the
 * table order and the captions to agree entry by entry. They also require text fields alone to
 * carry a size, and the skip entry to carry no name and no rule.
 */
#include "catalogue/catalogue.h"

#include <gtest/gtest.h>

#include <iterator>

namespace korvel {
namespace {

TEST(GetFieldIndex, FindsEveryCaptionAtItsOwnIndex)
{
    for (std::size_t i = 0; i < Db_Fields.size(); ++i)
        EXPECT_EQ(GetFieldIndex(Db_Fields[i].Caption), static_cast<int>(i)) << Db_Fields[i].Caption;
}

// Lookup is exact. It is case-sensitive, does no trimming, and does not match a FieldName:
// "Product" is the name behind "Short Desc", not a caption. A miss gives -1.
TEST(GetFieldIndex, MatchesExactlyOrNotAtAll)
{
    struct Case {
        const char* caption;
        int expected;
    };
    const Case cases[] = {
        {"<SKIP Field>", 30}, {"Code", 0},   {"Qty Display Type", 29}, {"N S&H Table", 10},
        {"code", -1},         {"CODE", -1},  {" Code", -1},            {"Code ", -1},
        {"", -1},             {"N SH Table", -1}, {"Product", -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetFieldIndex(c.caption), c.expected) << '"' << c.caption << '"';
}

TEST(Db_Fields, KindsAndSizesFollowTheCatalogue)
{
    int textFields = 0;
    for (int i = 0; i < kFieldCount; ++i) {
        const Db_Type& f = Db_Fields[i];
        EXPECT_FALSE(f.FieldName.empty());
        EXPECT_NE(f.Kind, fkSkip);
        // A positive size marks a text field and nothing else, so a non-text field must have a
        // size of 0 or less.
        EXPECT_EQ(f.Size > 0, f.Kind == fkText) << f.Caption;
        textFields += f.Kind == fkText;
    }
    EXPECT_EQ(textFields, 9);
    // The skip entry has kind fkSkip and an empty FieldName.
    EXPECT_EQ(Db_Fields[kSkipFieldIndex].Kind, fkSkip);
    EXPECT_TRUE(Db_Fields[kSkipFieldIndex].FieldName.empty());
    EXPECT_EQ(FieldEntry(Field::ShortDesc).Caption, "Short Desc");
    EXPECT_EQ(FieldEntry(Field::ShortDesc).FieldName, "Product");
    // BoolText is indexed directly by a bool.
    EXPECT_EQ(BoolText[false], "FALSE");
    EXPECT_EQ(BoolText[true], "TRUE");
}

TEST(Field, NamesEachEntryOfTheCatalogueWithItsRule)
{
    struct Case {
        Field field;
        const char* caption;
        ValueRule rule;
    };
    const Case cases[] = {
        {Field::Code, "Code", ValueRule::Text},
        {Field::Category, "Category", ValueRule::Text},
        {Field::ShortDesc, "Short Desc", ValueRule::Text},
        {Field::BuyPrice, "Buy Price", ValueRule::Decimal},
        {Field::TaxRate, "Tax Rate", ValueRule::Decimal},
        {Field::NormalMarkUp, "Normal MarkUp", ValueRule::Decimal},
        {Field::ResellerMarkUp, "Reseller MarkUp", ValueRule::Decimal},
        {Field::UrlAddress, "URL Address", ValueRule::Text},
        {Field::NSpecial, "N Special", ValueRule::Flag},
        {Field::RSpecial, "R Special", ValueRule::Flag},
        {Field::NShipTable, "N S&H Table", ValueRule::TableNumber},
        {Field::RShipTable, "R S&H Table", ValueRule::TableNumber},
        {Field::ThumbNailImage, "ThumbNail Image", ValueRule::Text},
        {Field::DisplayBoth, "Display Both", ValueRule::Flag},
        {Field::Weight, "Weight", ValueRule::PositiveWholeNumber},
        {Field::QtyWeight, "Qty-Weight", ValueRule::PositiveWholeNumber},
        {Field::Option1Title, "Option 1 - Title", ValueRule::Text},
        {Field::Option1NewLine, "Option 1 - New Line", ValueRule::Flag},
        {Field::Option1Options, "Option 1 - Options", ValueRule::MultiLine},
        {Field::Option2Title, "Option 2 - Title", ValueRule::Text},
        {Field::Option2NewLine, "Option 2 - New Line", ValueRule::Flag},
        {Field::Option2Options, "Option 2 - Options", ValueRule::MultiLine},
        {Field::Option3Title, "Option 3 - Title", ValueRule::Text},
        {Field::Option3NewLine, "Option 3 - New Line", ValueRule::Flag},
        {Field::Option3Options, "Option 3 - Options", ValueRule::MultiLine},
        {Field::Option4Title, "Option 4 - Title", ValueRule::Text},
        {Field::Option4NewLine, "Option 4 - New Line", ValueRule::Flag},
        {Field::Option4Options, "Option 4 - Options", ValueRule::MultiLine},
        {Field::LongDescription, "Long Description", ValueRule::MultiLine},
        {Field::QtyDisplayType, "Qty Display Type", ValueRule::TableNumber},
    };
    // Ties the case count to kFieldCount, so adding a field without adding a case here fails to
    // compile.
    static_assert(std::size(cases) == kFieldCount);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        // The Field enum follows the table order: the i-th case must sit at index i.
        EXPECT_EQ(FieldIndex(c.field), static_cast<int>(i)) << c.caption;
        EXPECT_EQ(FieldEntry(c.field).Caption, c.caption);
        EXPECT_EQ(FieldEntry(c.field).Rule, c.rule) << c.caption;
        EXPECT_EQ(GetFieldIndex(c.caption), FieldIndex(c.field));
    }
    EXPECT_EQ(Db_Fields[kSkipFieldIndex].Rule, ValueRule::None);
}

}  // namespace
}  // namespace korvel
