// The refused values an import keeps: why each was refused, which survive a
// later slot, a failure and a new import, the same on one thread or two, and
// the words the grid and the saved list give them.

#include "import/refused_values.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "import/cell_explanation.h"
#include "import/import_file.h"
#include "import/refused_report.h"
#include "import/value_check.h"
#include "tests/support/test_support.h"

namespace korvel {
namespace {

constexpr int kCode = FieldIndex(Field::Code), kCategory = FieldIndex(Field::Category),
              kBuyPrice = FieldIndex(Field::BuyPrice), kWeight = FieldIndex(Field::Weight),
              kNShip = FieldIndex(Field::NShipTable);

TEST(RefusalReasonTest, SaysWhyEachRuleRefusesAndNothingWhereTheCheckAccepts)
{
    struct Case {
        Field field;
        std::string value;
        char separator;
        std::string reason;
    };
    const Case cases[] = {
        {Field::Code, "12345678901234567890123456", '.', "longer than 25 characters"},
        {Field::Code, "1234567890123456789012345", '.', ""},
        {Field::Category, std::string(41, 'c'), '.', "longer than 40 characters"},
        {Field::UrlAddress, std::string(251, 'u'), '.', "longer than 250 characters"},
        {Field::BuyPrice, "abc", '.', "not a number"},
        {Field::BuyPrice, "1,50", '.', "not a number"},
        {Field::TaxRate, "1,50", ',', ""},
        {Field::NormalMarkUp, "-0.005", '.', "below zero"},
        {Field::ResellerMarkUp, "-0.004", '.', ""},
        {Field::NShipTable, "7", '.', "not from 0 to 6"},
        {Field::RShipTable, "-1", '.', "not from 0 to 6"},
        {Field::QtyDisplayType, "2.5", '.', "not a whole number"},
        {Field::NShipTable, "$6", '.', ""},
        {Field::Weight, "0", '.', "below 1"},
        {Field::QtyWeight, "1e3", '.', "not a whole number"},
        {Field::QtyWeight, "$10", '.', ""},
        {Field::NSpecial, "x", '.', ""},
        {Field::LongDescription, "a~~b", '.', ""},
    };
    for (const Case& c : cases) {
        const int field = FieldIndex(c.field);
        EXPECT_EQ(RefusalReason(field, c.value, c.separator), c.reason) << field << " " << c.value;
        // A reason exactly where the check itself refuses.
        CellStatus status = csValid;
        std::int32_t missingCodes = 0;
        CheckFieldValue(c.value, field, status, missingCodes, DefaultValues{}, c.separator);
        EXPECT_EQ(status == csInvalid, !c.reason.empty()) << field << " " << c.value;
    }
}

class RefusedImportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        order_.slots = {{"Code", true}, {"Buy Price", true}, {"Weight", true}, {"Category", true}};
        defaults_.Buy = "0.00";
        defaults_.Wgt = "1";
        defaults_.Cat = "Misc";
    }

    void Import(const std::string& content, bool header = false)
    {
        ImportRequest request;
        request.path = (folder_ / "in.txt").string();
        request.firstLineIsHeader = header;
        test::WriteBytes(request.path, content);
        ImportFile(state_, order_, defaults_, request, ImportCallbacks{});
    }

    // (line, field, value, reason) of every refused value, as one text each.
    std::vector<std::string> Refused() const
    {
        std::vector<std::string> texts;
        for (const RefusedValue& value : state_.refused)
            texts.push_back(std::to_string(value.line) + " " + std::to_string(value.field) + " [" + value.value +
                            "] " + RefusalReason(value));
        return texts;
    }

    test::ScratchFolder folder_;
    FieldOrder order_;
    DefaultValues defaults_;
    ImportState state_;
};

TEST_F(RefusedImportTest, KeepsTheValueAsCheckedInRowThenFieldOrderWithItsFileLine)
{
    // Line 1 is a header; a quoted value is judged unquoted and trimmed.
    Import("Code\tPrice\tWeight\tCategory\r\n"
           "A\t2.50\t0\t" + std::string(41, 'c') + "\r\n"
           "B\t12.00\t3\tTools\r\n"
           "C\t\" n/a \"\"x\"\" \"\t\t\r\n"
           "D\t-07.500\t0x10\tTools\r\n",
           true);
    // Within a row by catalogue index: Category (1) before Weight (14). A value
    // whose normal form would be shorter is kept as the file gave it.
    EXPECT_EQ(Refused(), (std::vector<std::string>{"2 1 [" + std::string(41, 'c') + "] longer than 40 characters",
                                                   "2 14 [0] below 1", "4 3 [n/a \"x\"] not a number",
                                                   "5 3 [-07.500] below zero"}));
}

TEST_F(RefusedImportTest, TheLastSlotOfAFieldDecidesAsItDoesInTheGrid)
{
    order_.slots = {{"Buy Price", true}, {"Buy Price", true}, {"Weight", true}, {"Weight", true},
                    {"Category", true}, {"Category", false}};
    // Row 1: price refused then accepted, weight refused twice, category refused then unticked.
    Import("x\t5\t0\t-2\t" + std::string(41, 'c') + "\n");
    EXPECT_EQ(Refused(), (std::vector<std::string>{"1 14 [-2] below 1"}));
    EXPECT_EQ(state_.grid.Cell(kBuyPrice, 1), "5.00");
}

TEST_F(RefusedImportTest, ANewImportReplacesThemAndShorterOnesReportNoHiddenRow)
{
    Import("A\tx\t2\tT\nB\t1\t0\tT\nC\ty\t2\tT\n");
    ASSERT_EQ(Refused(), (std::vector<std::string>{"1 3 [x] not a number", "2 14 [0] below 1",
                                                   "3 3 [y] not a number"}));
    Import("A\t1\t2\tT\n");
    EXPECT_TRUE(state_.refused.empty());
    EXPECT_EQ(state_.grid.Status(kBuyPrice, 3), csInvalid);  // hidden, kept, but not reported
}

TEST_F(RefusedImportTest, AFailedImportKeepsThoseOfTheRowsItKept)
{
    order_.slots = {{"Buy Price", true}, {"Weight", true}, {"Code", true}};
    try {
        Import("x\t0\tA\n1E39\t0\tB\ny\t0\tC\n");
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "Floating point overflow");
    }
    EXPECT_EQ(Refused(), (std::vector<std::string>{"1 3 [x] not a number", "1 14 [0] below 1"}));
}

// Rows of a file large enough to be read on two threads: every 1000th row has
// a refused price and every 1500th a refused weight.
std::string LargeFile(int rows, std::vector<std::string>& expected)
{
    std::string content;
    for (int row = 1; row <= rows; ++row) {
        const bool badPrice = row % 1000 == 0;
        const bool badWeight = row % 1500 == 0;
        content += "CODE" + std::to_string(row) + "\t" + (badPrice ? "p" + std::to_string(row) : "1.25") + "\t" +
                   (badWeight ? "-" + std::to_string(row) : "3") + "\tCategory\r\n";
        if (badPrice)
            expected.push_back(std::to_string(row) + " 3 [p" + std::to_string(row) + "] not a number");
        if (badWeight)
            expected.push_back(std::to_string(row) + " 14 [-" + std::to_string(row) + "] below 1");
    }
    return content;
}

TEST_F(RefusedImportTest, TwoThreadsGiveTheOrderOfOne)
{
    std::vector<std::string> expected;
    const std::string content = LargeFile(30000, expected);
    ASSERT_GT(content.size(), 512u * 1024);  // well past the size that splits the work
    for (int run = 0; run < 3; ++run) {
        state_ = ImportState();
        Import(content);
        EXPECT_EQ(Refused(), expected) << "run " << run;
    }
}

TEST_F(RefusedImportTest, AFailureOnTheFirstThreadDropsTheRowsOfTheSecond)
{
    std::vector<std::string> expected;
    std::string content = LargeFile(30000, expected);
    // Row 2500's price cannot be held: rows up to 2499 stay.
    const std::string row2500 = "CODE2500\t1.25";
    content.replace(content.find(row2500), row2500.size(), "CODE2500\t1E39");
    std::erase_if(expected, [](const std::string& text) { return std::stoi(text) >= 2500; });
    EXPECT_THROW(Import(content), Error);
    EXPECT_EQ(Refused(), expected);
}

TEST_F(RefusedImportTest, AFailureOnTheSecondThreadKeepsTheRefusalsOfBothUpToIt)
{
    std::vector<std::string> expected;
    std::string content = LargeFile(30000, expected);
    // Row 24001, in the second half: a refused code, then a price that cannot be held.
    const std::string row24001 = "CODE24001\t1.25";
    const std::string longCode(26, 'k');
    content.replace(content.find(row24001), row24001.size(), longCode + "\t1E39");
    std::erase_if(expected, [](const std::string& text) { return std::stoi(text) > 24000; });
    expected.push_back("24001 0 [" + longCode + "] longer than 25 characters");
    EXPECT_THROW(Import(content), Error);
    EXPECT_EQ(Refused(), expected);
}

TEST_F(RefusedImportTest, EachCellSaysWhyItShowsADefault)
{
    order_.slots = {{"Code", true}, {"Buy Price", true}, {"Weight", true}, {"Category", false}};
    Import("A\tabc\t4\nB\t\t0\n" + std::string(26, 'k') + "\t1\t2\n");
    struct Case {
        int column;
        int row;
        std::string text;
    };
    for (const Case& c : {
             Case{kCode, 1, ""},
             Case{kBuyPrice, 1, "refused: 'abc' is not a number; default 0.00 used"},
             Case{kBuyPrice, 2, "no value; default 0.00 used"},
             Case{kWeight, 2, "refused: '0' is below 1; default 1 used"},
             Case{kCategory, 3, "no value; default Misc used"},
             Case{kCode, 3, "refused: '" + std::string(26, 'k') + "' is longer than 25 characters; automatic code 1 used"},
         })
        EXPECT_EQ(ExplainCell(state_, c.column, c.row), c.text) << c.column << " " << c.row;

    // A field the next import does not read keeps its colour, but not its value.
    order_.slots = {{"Code", true}};
    Import("A\nB\n");
    EXPECT_EQ(ExplainCell(state_, kWeight, 2), "refused by an earlier import; default 1 used");
    defaults_.Cat = "";
    order_.slots = {{"Category", false}};
    Import("A\n");
    EXPECT_EQ(ExplainCell(state_, kCategory, 1), "no value; empty default used");
    EXPECT_EQ(ExplainCell(state_, kNShip, 1), "");
}

TEST_F(RefusedImportTest, TheSavedListIsTabDelimitedWithOneHeaderLine)
{
    order_.slots = {{"Code", true}, {"Buy Price", true}, {"N S&H Table", true}};
    Import("Code\tPrice\tTable\r\nA\t\"1\"\"5\"\t7\r\nB\t\\x\t1\r\n", true);
    std::vector<RefusedValue> refused = state_.refused;
    // A value read otherwise could hold a tab or a line end; they stay escaped.
    refused.push_back({9, kCategory, "a\tb\r\nc" + std::string(40, 'c'), 11, '.'});
    EXPECT_EQ(RefusedReport(refused),
              "Line\tField\tValue\tReason\r\n"
              "2\tBuy Price\t1\"5\tnot a number\r\n"
              "2\tN S&H Table\t7\tnot from 0 to 6\r\n"
              "3\tBuy Price\t\\\\x\tnot a number\r\n"
              "11\tCategory\ta\\tb\\r\\nc" + std::string(40, 'c') + "\tlonger than 40 characters\r\n");

    const std::filesystem::path saved = folder_ / "refused.txt";
    test::WriteBytes(saved, "an older, longer file that the list replaces whole");
    SaveRefusedReport(state_.refused, saved);
    EXPECT_EQ(test::ReadBytes(saved), RefusedReport(state_.refused));

    for (const std::filesystem::path& path : {folder_ / "missing" / "refused.txt", std::filesystem::path("/dev/full")})
        EXPECT_EQ(test::MessageOf([&] { SaveRefusedReport(state_.refused, path); }),
                  "Unable to write to " + path.string());
}

}  // namespace
}  // namespace korvel
