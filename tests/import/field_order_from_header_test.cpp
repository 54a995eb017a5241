/*
 * Checks how a tab-separated header line becomes a field order. Each column is matched to a
 * catalogue field by caption or column name, ignoring case, blanks and punctuation, or becomes a
 * skip slot. Fields no column names follow the header's columns, unticked. MatchHeaderColumns
 * reports, for each column, the field it names and any earlier column that already took that
 * field. ReadHeaderLine takes the first line from a file and HeaderLine takes it from content
 * already read; both stop at a line end or a NUL, and for each encoding they must give the same
 * line.
 */
#include "import/field_order_from_header.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "catalogue/catalogue.h"
#include "tests/support/test_support.h"

namespace korvel {
namespace {

// Joins the first count slots as caption plus " (unticked)" for an unticked slot, each followed by
// "|". It stops early when the order holds fewer slots, so a short order gives a shorter string
// instead of reading past the end.
std::string Slots(const FieldOrder& order, std::size_t count)
{
    std::string text;
    for (std::size_t i = 0; i < count && i < order.slots.size(); ++i)
        text += order.slots[i].caption + (order.slots[i].ticked ? "" : " (unticked)") + "|";
    return text;
}

TEST(FieldOrderFromHeader, MatchesCaptionsAndColumnNamesIgnoringCaseBlanksAndPunctuation)
{
    struct Case {
        const char* header;
        const char* slots;  // the slots for the header's columns
    };
    const Case cases[] = {
        {"Code\tCategory\tProduct\tPrice", "Code|Category|Short Desc|<SKIP Field>|"},
        {"code\tSHORT DESC\tbuy_price\t\"Qty Weight\"", "Code|Short Desc|Buy Price|Qty-Weight|"},
        {"n s&h table\tNSHIP\tURLADDRESS\tOption 2 - Options", "N S&H Table|<SKIP Field>|URL Address|Option 2 - Options|"},
        {"Code\tCode\t\t!!", "Code|<SKIP Field>|<SKIP Field>|<SKIP Field>|"},
        {"", "<SKIP Field>|"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.header);
        const FieldOrder order = FieldOrderFromHeader(test.header);
        const std::string header = test.header;
        // A header with n tabs has n + 1 columns, so only the slots for those columns are compared
        // and the unticked fields that follow are left out. The empty header still counts as one
        // column and yields one skip slot.
        const std::size_t columns = static_cast<std::size_t>(std::count(header.begin(), header.end(), '\t')) + 1;
        EXPECT_EQ(Slots(order, columns), test.slots);
    }
}

// Each column says what it matched, or why it is skipped: no field of that
// name, or a field an earlier column took.
TEST(FieldOrderFromHeader, EachColumnSaysWhatItMatchedOrWhyItIsSkipped)
{
    // The trailing tab makes a sixth, empty column, which names no field.
    const std::vector<HeaderColumn> columns = MatchHeaderColumns("\"Code\"\tColour\tNSHIP\tcode\tN S&H Table\t");
    // The third value is the index of the earlier column that took the same field, or -1. "code"
    // names Code, but column 0 took it, so it holds 0 and is skipped.
    const std::vector<HeaderColumn> expected{
        {"Code", FieldIndex(Field::Code), -1},
        {"Colour", -1, -1},
        {"NSHIP", FieldIndex(Field::NShipTable), -1},
        {"code", FieldIndex(Field::Code), 0},
        {"N S&H Table", FieldIndex(Field::NShipTable), 2},
        {"", -1, -1},
    };
    EXPECT_EQ(columns, expected);
    std::vector<bool> matched;
    for (const HeaderColumn& column : columns)
        matched.push_back(column.Matched());
    // Matched() is true only for a column with a field and no earlier taker, so columns 3 and 4
    // are false although each names a field.
    EXPECT_EQ(matched, (std::vector<bool>{true, false, true, false, false, false}));
}

TEST(FieldOrderFromHeader, FieldsTheHeaderDoesNotNameFollowUnticked)
{
    const FieldOrder order = FieldOrderFromHeader("Weight\tcode");
    // The two header columns come first, then every catalogue field except the two they named, so
    // each field appears once.
    ASSERT_EQ(order.slots.size(), 2u + kFieldCount - 2);
    EXPECT_EQ(Slots(order, 4), "Weight|Code|Category (unticked)|Short Desc (unticked)|");
    EXPECT_EQ(order.slots.back().caption, "Qty Display Type");
    EXPECT_FALSE(order.slots.back().ticked);
}

TEST(ReadHeaderLine, FirstLineWithoutItsEndUpToANul)
{
    const test::ScratchFolder folder;
    const std::filesystem::path path = folder / "header-line.txt";
    // CR LF, a lone LF and a lone CR all end the line. The four-byte string built with its length
    // keeps its embedded NUL, and the line stops there.
    for (const auto& [content, line] : std::vector<std::pair<std::string, std::string>>{
             {"A\tB\r\nC\n", "A\tB"}, {"A\tB\nC", "A\tB"}, {"A\rB", "A"}, {std::string("A\0B\n", 4), "A"}, {"", ""}}) {
        std::ofstream(path, std::ios::binary) << content;
        EXPECT_EQ(ReadHeaderLine(path), line);
    }
    std::filesystem::remove(path);
    // Once the file is removed, ReadHeaderLine gives an empty line instead of throwing.
    EXPECT_EQ(ReadHeaderLine(path), "");
}

TEST(HeaderLine, FirstLineOfAContentReadBeforehandAsReadHeaderLineGivesIt)
{
    const test::ScratchFolder folder;
    const std::filesystem::path path = folder / "header-content.txt";
    const struct {
        std::string content;
        TextEncoding encoding;
        std::string line;
    } cases[] = {
        {"A\tB\r\nC\n", TextEncoding::Windows1252, "A\tB"},
        {"A\rB", TextEncoding::Windows1252, "A"},
        {"", TextEncoding::Windows1252, ""},
        {"Caf\xC3\xA9\tPre\xE4\xB8\xADis\r\nx", TextEncoding::Utf8, "Caf\xE9\tPre?is"},
        {"Caf\xC3\xA9\r\nx", TextEncoding::Auto, "Caf\xE9"},
        {"Caf\xC3\xA9\r\n\xE9", TextEncoding::Auto, "Caf\xC3\xA9"},  // the whole content decides
    };
    for (const auto& c : cases) {
        // Each case overwrites the same file, so ReadHeaderLine always sees the content HeaderLine
        // was given.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << c.content;
        EXPECT_EQ(HeaderLine(c.content, c.encoding), c.line) << c.content;
        // Content read beforehand and the same bytes read from a file must give one line for each
        // encoding, so either path can serve the caller.
        EXPECT_EQ(HeaderLine(c.content, c.encoding), ReadHeaderLine(path, c.encoding)) << c.content;
    }
}

}  // namespace
}  // namespace korvel
