/*
 * Checks that ParseTabFile reads a header line, data rows, backslash escapes and line numbers, and
 * that each error message names the first bad line. It also checks that EscapeTextAndControls
 * applied to all 256 byte values gives text that parses back to the same bytes.
 */
#include "tab_file.h"

#include <gtest/gtest.h>

#include "common/error.h"
#include "common/tab_escape.h"

namespace korvel::kvtable {
namespace {

TEST(ParseTabFile, ReadsHeaderRowsAndEscapes)
{
    // The header ends with CRLF while the rows end with LF, so both line ends must be accepted.
    // The last line of two tabs yields three empty values, and \x digits are read in either case.
    TabFile file = ParseTabFile("CODE\tNOTE\tPRICE\r\n"
                                "A1\tline one\\r\\nline two\\ttab\t12.5\n"
                                "B\\\\2\t\\x00\\xe9\\xFF\t\n"
                                "\t\t\n");
    ASSERT_EQ(file.header, (std::vector<std::string>{"CODE", "NOTE", "PRICE"}));
    ASSERT_EQ(file.rows.size(), 3u);
    EXPECT_EQ(file.rows[0], (std::vector<std::string>{"A1", "line one\r\nline two\ttab", "12.5"}));
    EXPECT_EQ(file.rows[1], (std::vector<std::string>{"B\\2", std::string("\0\xE9\xFF", 3), ""}));
    EXPECT_EQ(file.rows[2], (std::vector<std::string>{"", "", ""}));
    EXPECT_EQ(file.lineNumbers, (std::vector<int>{2, 3, 4}));
}

TEST(ParseTabFile, NamesTheFirstBadLine)
{
    struct Case {
        const char* content;
        const char* message;
    };
    const Case cases[] = {
        {"", "line 1: expected a header line of column names"},
        {"A\tB\nx\ty\nonly one\n", "line 3: 1 values for 2 columns"},
        {"A\nx\\q\n", "line 2: unknown escape \\q"},
        {"A\nx\\\n", "line 2: a value ends with a lone backslash"},
        {"A\nok\n\\x4\n", "line 3: \\x needs two hex digits"},
        {"A\n\\xG1\n", "line 2: \\x needs two hex digits"},
    };
    for (const Case& c : cases) {
        try {
            ParseTabFile(c.content);
            // ADD_FAILURE, unlike FAIL, lets the remaining cases still run.
            ADD_FAILURE() << "accepted: " << c.content;
        } catch (const Error& error) {
            EXPECT_EQ(std::string(error.what()), c.message) << c.content;
        }
    }
}

TEST(EscapedText, RoundTripsEveryByteThroughATabFile)
{
    std::string all;
    for (int byte = 0; byte < 256; ++byte)
        all += static_cast<char>(byte);
    std::string escaped = EscapeTextAndControls(all);
    // With no tab, CR or LF left, the whole escaped text fits in one value on one line.
    EXPECT_EQ(escaped.find('\t'), std::string::npos);
    EXPECT_EQ(escaped.find('\n'), std::string::npos);
    EXPECT_EQ(escaped.find('\r'), std::string::npos);
    EXPECT_EQ(EscapeTextAndControls("a\\b\tc\r\nd\x01"), "a\\\\b\\tc\\r\\nd\\x01");
    EXPECT_EQ(ParseTabFile("V\n" + escaped + "\n").rows.at(0).at(0), all);
}

}  // namespace
}  // namespace korvel::kvtable
