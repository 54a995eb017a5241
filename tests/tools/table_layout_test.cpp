/*
 * Checks that ParseColumns reads comma-separated column specs of name, type letter, length and
 * optional decimals, and that malformed specs throw Error.
 */
#include "table_layout.h"

#include <gtest/gtest.h>

#include "common/error.h"

namespace korvel::kvtable {
namespace {

TEST(ParseColumns, ReadsWidthsAndFixedWidthTypes)
{
    // The lowercase n is read as N, and spaces around commas are tolerated. L, D and M take the
    // fixed widths 1, 8 and 10 with no length given.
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
    // Covers a missing type or length, an unknown type, a bad number, a length on L, a trailing
    // comma, an extra number and a two-letter type.
    for (const char* text : {"CODE", "CODE X 5", "CODE C", "CODE C 2x", "OK L 1", "A C 5,", "P N 10 2 1", "CODE CC 5"})
        EXPECT_THROW(ParseColumns(text), Error) << text;
}

}  // namespace
}  // namespace korvel::kvtable
