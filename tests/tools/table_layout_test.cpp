#include "table_layout.h"

#include <gtest/gtest.h>

#include "catalogue/catalogue.h"
#include "common/error.h"

namespace korvel::kvtable {
namespace {

TEST(ParseColumns, ReadsWidthsAndFixedWidthTypes)
{
    auto columns = ParseColumns("CODE C 25,BUYPRICE n 20 4 , OK L, WHEN D, NOTE M, QTY N 4");
    ASSERT_EQ(columns.size(), 6u);
    struct Expected {
        const char* name;
        char type;
        int length;
        int decimals;
    };
    const Expected expected[] = {{"CODE", 'C', 25, 0}, {"BUYPRICE", 'N', 20, 4}, {"OK", 'L', 1, 0},
                                 {"WHEN", 'D', 8, 0},  {"NOTE", 'M', 10, 0},     {"QTY", 'N', 4, 0}};
    for (std::size_t i = 0; i < columns.size(); ++i) {
        EXPECT_EQ(columns[i].name, expected[i].name);
        EXPECT_EQ(columns[i].type, expected[i].type) << expected[i].name;
        EXPECT_EQ(columns[i].length, expected[i].length) << expected[i].name;
        EXPECT_EQ(columns[i].decimals, expected[i].decimals) << expected[i].name;
    }
}

TEST(ParseColumns, RefusesWhatItDoesNotUnderstand)
{
    for (const char* text : {"CODE", "CODE X 5", "CODE C", "CODE C 2x", "OK L 1", "A C 5,", "P N 10 2 1", "CODE CC 5"})
        EXPECT_THROW(ParseColumns(text), Error) << text;
}

TEST(ImportTableSpec, HasTheCatalogueColumnsWithTextWidthsAndTagCode)
{
    dbase::TableSpec spec = ImportTableSpec();
    ASSERT_EQ(spec.columns.size(), 30u);
    for (int i = 0; i < kFieldCount; ++i) {
        const Db_Type& field = Db_Fields[i];
        std::string upper;
        for (char c : field.FieldName)
            upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        auto column = std::find_if(spec.columns.begin(), spec.columns.end(),
                                   [&](const dbase::ColumnSpec& c) { return c.name == upper; });
        ASSERT_NE(column, spec.columns.end()) << upper;
        switch (field.Kind) {
        case fkText: EXPECT_EQ(column->type, 'C') << upper; EXPECT_EQ(column->length, field.Size) << upper; break;
        case fkBoolean: EXPECT_EQ(column->type, 'L') << upper; break;
        case fkMemo: EXPECT_EQ(column->type, 'M') << upper; break;
        case fkDecimal: EXPECT_EQ(column->type, 'N') << upper; EXPECT_EQ(column->decimals, 4) << upper; break;
        case fkInteger:
            EXPECT_EQ(column->type, 'N') << upper;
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

}  // namespace
}  // namespace korvel::kvtable
