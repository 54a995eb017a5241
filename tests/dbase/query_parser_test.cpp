/*
 * Checks ParseJoinQuery, which turns the lines of a two-table SELECT into a JoinQuery holding each
 * table's stem and alias, each selected column with the index of its table, its column name and
 * its text, and the two join columns. The tests feed in the export query itself, the same query in
 * other letter case and spacing, and a list of rejected shapes whose Error messages are compared
 * in full. The tests show that a query may be split across lines at any token boundary.
 */
#include "dbase/query_parser.h"

#include <gtest/gtest.h>

#include "common/error.h"

namespace korvel::dbase {
namespace {

// The lines the export builds, with field 3 (BuyPrice) taken from t1.
std::vector<std::string> ExportLines()
{
    // Thirty column names in the order the export selects them; index 3 is the only one taken from
    // t1.
    const char* names[] = {"Code",   "Category", "Product",  "BuyPrice", "TaxRate", "NormalMU", "ResellerMU",
                           "UrlAddress", "NSpec", "RSpec",   "NShip",    "RShip",   "ThumbNail", "UseBoth",
                           "Weight", "QtyWeight", "PName1",  "NL1",      "POpt1",   "PName2",  "NL2",
                           "POpt2",  "PName3",   "NL3",      "POpt3",    "PName4",  "NL4",     "POpt4",
                           "PDesc",  "DispType"};
    std::vector<std::string> lines{"SELECT"};
    for (int i = 0; i < 30; ++i)
        lines.push_back(std::string(i == 3 ? "t1." : "t2.") + names[i] + (i < 29 ? "," : ""));
    // FROM, the table pair and the WHERE condition each get their own line, so the parser must
    // read across line breaks.
    for (const char* line : {"FROM", "kvt t1, korvtbl t2", "WHERE", "t1.code = t2.code"})
        lines.push_back(line);
    return lines;
}

TEST(ParseJoinQuery, ReadsTheExportQuery)
{
    JoinQuery query = ParseJoinQuery(ExportLines());
    // Tables keep FROM order: kvt is table 0 under alias t1, and korvtbl is table 1 under t2.
    EXPECT_EQ(query.tables[0].stem, "kvt");
    EXPECT_EQ(query.tables[0].alias, "t1");
    EXPECT_EQ(query.tables[1].stem, "korvtbl");
    EXPECT_EQ(query.tables[1].alias, "t2");
    ASSERT_EQ(query.selected.size(), 30u);
    // A column's table is the position of its alias in FROM, not the digit in the alias: t2.Code
    // gives 1 and t1.BuyPrice gives 0.
    EXPECT_EQ(query.selected[0].table, 1);
    EXPECT_EQ(query.selected[0].column, "Code");
    EXPECT_EQ(query.selected[3].table, 0);
    EXPECT_EQ(query.selected[3].column, "BuyPrice");
    // The text keeps the column as written, alias included.
    EXPECT_EQ(query.selected[3].text, "t1.BuyPrice");
    EXPECT_EQ(query.selected[29].column, "DispType");
    EXPECT_EQ(query.joinColumns[0].table, 0);
    EXPECT_EQ(query.joinColumns[0].column, "code");
    EXPECT_EQ(query.joinColumns[1].table, 1);
}

TEST(ParseJoinQuery, IgnoresCaseAndLayoutOfTheText)
{
    // One text on a single line in mixed case, and one spread over six lines with tabs, spaces
    // around '.' and ',', a reversed join and a trailing semicolon.
    const std::vector<std::vector<std::string>> texts = {
        {"select T1.Code, t2.NAME from Kvt T1, KORVTBL t2 where t1.CODE=T2.code"},
        {"  SELECT\t", "t1 . Code ,t2.Name", "FROM kvt t1 ,", "korvtbl t2", "WHERE", "t2.code = t1.code;"},
    };
    for (const auto& lines : texts) {
        JoinQuery query = ParseJoinQuery(lines);
        ASSERT_EQ(query.selected.size(), 2u) << lines[0];
        EXPECT_EQ(query.selected[0].table, 0);
        EXPECT_EQ(query.selected[1].table, 1);
        EXPECT_EQ(query.joinColumns[0].table, 0) << "the join is kept as first table, second table";
        EXPECT_EQ(query.joinColumns[1].table, 1);
        // Either spelling of the stem passes, so the test does not fix whether the parser keeps
        // the case as written.
        EXPECT_TRUE(query.tables[1].stem == "KORVTBL" || query.tables[1].stem == "korvtbl");
    }
}

TEST(ParseJoinQuery, RefusesEveryOtherShapeWithAClearMessage)
{
    struct Case {
        const char* text;
        const char* message;
    };
    // Each case breaks one rule; the message names what was expected and the token found, or a
    // whole-query condition such as one alias used twice or a join within one table.
    const Case cases[] = {
        {"", "Invalid query: expected SELECT, found the end of the text"},
        {"SELECT * FROM kvt t1, korvtbl t2 WHERE t1.code = t2.code", "Invalid query: expected a column as alias.name, found '*'"},
        {"SELECT Code FROM kvt t1, korvtbl t2 WHERE t1.code = t2.code",
         "Invalid query: expected a column as alias.name, found 'Code' followed by 'FROM'"},
        {"SELECT t1.Code, FROM kvt t1, korvtbl t2 WHERE t1.code = t2.code",
         "Invalid query: expected a column as alias.name, found 'FROM'"},
        {"SELECT t3.Code FROM kvt t1, korvtbl t2 WHERE t1.code = t2.code",
         "Invalid query: unknown table alias 't3' in t3.Code"},
        {"SELECT t1.Code FROM kvt t1, korvtbl t1 WHERE t1.code = t1.code",
         "Invalid query: the alias 't1' names both tables"},
        {"SELECT t1.Code FROM kvt t1 WHERE t1.code = t1.code", "Invalid query: expected ',', found 'WHERE'"},
        {"SELECT t1.Code FROM kvt, korvtbl WHERE t1.code = t2.code",
         "Invalid query: expected an alias after the table name 'kvt', found ','"},
        {"SELECT t1.Code FROM kvt t1, korvtbl t2", "Invalid query: expected WHERE, found the end of the text"},
        {"SELECT t1.Code FROM kvt t1, korvtbl t2 WHERE t1.code = t1.name",
         "Invalid query: the WHERE condition must compare a column of each table, found t1.code = t1.name"},
        {"SELECT t1.Code FROM kvt t1, korvtbl t2 WHERE t1.code > t2.code", "Invalid query: expected '=', found '>'"},
        {"SELECT t1.Code FROM kvt t1, korvtbl t2 WHERE t1.code = t2.code ORDER BY t1.code",
         "Invalid query: expected the end of the text, found 'ORDER'"},
        {"SELECT t1.Code FROM kvt t1, korvtbl t2 WHERE t1.code = t2.code AND t1.x = t2.x",
         "Invalid query: expected the end of the text, found 'AND'"},
        {"SELECT t1.Code FROM kvt t1, korvtbl where WHERE t1.code = t2.code",
         "Invalid query: expected an alias after the table name 'korvtbl', found 'where'"},
        {"UPDATE kvt SET code = 1", "Invalid query: expected SELECT, found 'UPDATE'"},
    };
    // Each case must throw Error; returning normally is reported as a failure, and the thrown
    // message must match exactly.
    for (const Case& c : cases) {
        try {
            ParseJoinQuery({c.text});
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const Error& error) {
            EXPECT_EQ(std::string(error.what()), c.message) << c.text;
        }
    }
}

}  // namespace
}  // namespace korvel::dbase
