/*
 * Checks the import template's layout against the catalogue: ImportTableSpec declares a column for
 * each catalogue field, with a dBase type and width chosen by the field's kind, and one CODE index
 * tag. A table created from that spec must pass its own declared-column check, and MergeMappings
 * must pair each column with itself in assignment order.
 */
#include "export/price_list_layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include "../dbase/dbf_test_support.h"
#include "catalogue/catalogue.h"

namespace korvel {
namespace {

TEST(ImportTableSpec, HasTheCatalogueColumnsWithTextWidthsAndTagCode)
{
    dbase::TableSpec spec = ImportTableSpec();
    ASSERT_EQ(spec.columns.size(), 30u);
    for (int i = 0; i < kFieldCount; ++i) {
        const Db_Type& field = Db_Fields[i];
        std::string upper;
        // The catalogue's field names are upper-cased before lookup, because the spec's column
        // names are upper case.
        for (char c : field.FieldName)
            upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        auto column = std::find_if(spec.columns.begin(), spec.columns.end(),
                                   [&](const dbase::ColumnSpec& c) { return c.name == upper; });
        ASSERT_NE(column, spec.columns.end()) << upper;
        // Kind to dBase type, traced: text to 'C' at the catalogue size, boolean to 'L', memo to
        // 'M', decimal to 'N' with 4 decimals; integers are 'N' as well.
        switch (field.Kind) {
        case fkText: EXPECT_EQ(column->type, 'C') << upper; EXPECT_EQ(column->length, field.Size) << upper; break;
        case fkBoolean: EXPECT_EQ(column->type, 'L') << upper; break;
        case fkMemo: EXPECT_EQ(column->type, 'M') << upper; break;
        case fkDecimal: EXPECT_EQ(column->type, 'N') << upper; EXPECT_EQ(column->decimals, 4) << upper; break;
        case fkInteger:
            EXPECT_EQ(column->type, 'N') << upper;
            // DISPTYPE is the one integer kind kept whole and at most 4 wide; every other
            // integer-kind column must have decimals, so it holds floating-point values.
            if (upper == "DISPTYPE") {
                EXPECT_EQ(column->decimals, 0);
                EXPECT_LE(column->length, 4);
            } else {
                EXPECT_GT(column->decimals, 0) << upper << " is a floating-point column";
            }
            break;
        }
    }
    ASSERT_EQ(spec.tags.size(), 1u);
    EXPECT_EQ(spec.tags[0].name, "CODE");
    EXPECT_EQ(spec.tags[0].expression, "CODE");
}

TEST(ImportTableSpec, MadeTemplatePassesItsOwnDeclaredColumns)
{
    test::ScratchFolder folder;
    // The table is created on disk and reopened through kCodeTag, so the tag named in the spec
    // must exist in the created files.
    dbase::Table::Create(dbase::RealFileLayer(), folder.Path(), kImportTableFile, ImportTableSpec());
    auto table = dbase::Table::Open(dbase::RealFileLayer(), folder.Path(), kImportTableFile, kCodeTag,
                                    dbase::Access::ReadOnly);
    EXPECT_NO_THROW(table->CheckDeclaredColumns(DeclaredImportColumns()));
    // Every price list column must be created with the type that kPriceListColumns gives it.
    for (const PriceListColumn& column : kPriceListColumns)
        EXPECT_EQ(table->ColumnType(column.name), column.type) << column.name;
}

TEST(MergeMappings, NameEachColumnOnBothSidesInAssignmentOrder)
{
    const std::vector<std::string> mappings = MergeMappings();
    const std::vector<std::string> expected{
        "CODE=CODE",       "CATEGORY=CATEGORY",   "PRODUCT=PRODUCT",     "BUYPRICE=BUYPRICE", "TAXRATE=TAXRATE",
        "NORMALMU=NORMALMU", "RESELLERMU=RESELLERMU", "URLADDRESS=URLADDRESS", "NSPEC=NSPEC",   "RSPEC=RSPEC",
        "NSHIP=NSHIP",     "RSHIP=RSHIP",         "THUMBNAIL=THUMBNAIL", "USEBOTH=USEBOTH",   "WEIGHT=WEIGHT",
        "QTYWEIGHT=QTYWEIGHT", "PNAME1=PNAME1",   "NL1=NL1",             "PNAME2=PNAME2",     "NL2=NL2",
        "PNAME3=PNAME3",   "NL3=NL3",             "PNAME4=PNAME4",       "NL4=NL4",           "DISPTYPE=DISPTYPE",
        "POPT1=POPT1",     "POPT2=POPT2",         "POPT3=POPT3",         "POPT4=POPT4",       "PDESC=PDESC"};
    // The expected list is compared in order, so reordering the columns breaks this test.
    EXPECT_EQ(mappings, expected);
}

}  // namespace
}  // namespace korvel
