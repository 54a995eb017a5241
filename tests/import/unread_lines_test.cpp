/*
 * Tests UnreadLineCounter, which is fed the bytes after a NUL that ends reading and tells whether
 * content remained on the NUL's line and how many later lines hold content, and
 * DescribeLeftOutLines, which turns the skipped and unread counts into report sentences.
 */
#include "import/unread_lines.h"

#include <gtest/gtest.h>

#include <string>

#include "import/left_out_lines.h"

namespace korvel {
namespace {

using namespace std::string_literals;

TEST(UnreadLineCounter, CountsTheLinesAfterANulInPiecesOfAnySize)
{
    const struct {
        std::string afterNul;  // the bytes that follow the NUL
        // Whether the NUL's own line had content after it; NULs, tabs and blanks are not content.
        bool restOfLine;
        // Later lines with content; a lone CR or LF ends a line as CR LF does, so LF CR leaves an
        // empty line between.
        std::uint64_t lines;
    } cases[] = {
        {"", false, 0},
        {"\0\0\0\0"s, false, 0},                       // padding
        {"junk", true, 0},
        {"junk\r\nB2\tY\r\nC3\tZ\r\n", true, 2},
        {"\r\nB2\nC3", false, 2},                      // a last line without a line end
        {"\r\n\r\n\t \t\r\n\0\0\r\n \n"s, false, 0},   // lines without content
        {"\n\rB2\r\r\nC3\r\n", false, 2},              // LF CR: an empty line between
        {"\0x\0\r\n\0\0y\0"s, true, 1},                // NULs count as nothing
        {"\r\n\x01\r\n", false, 1},                    // a control byte is content
    };
    for (const auto& c : cases) {
        // Whole, and in two pieces split at every place (a CR LF too).
        for (std::size_t split = 0; split <= c.afterNul.size(); ++split) {
            UnreadLineCounter counter;
            counter.Feed(c.afterNul.data(), split);
            counter.Feed(c.afterNul.data() + split, c.afterNul.size() - split);
            const UnreadAfterNul unread = counter.Unread();
            EXPECT_EQ(unread.restOfLine, c.restOfLine) << c.afterNul << " split at " << split;
            EXPECT_EQ(unread.lines, c.lines) << c.afterNul << " split at " << split;
        }
    }
}

TEST(DescribeLeftOutLines, SaysWhatWasSkippedAndWhatWasNotRead)
{
    const struct {
        // Skipped lines, the line of the NUL (0 gives no NUL sentence), then what the counter
        // found after it.
        LeftOutLines leftOut;
        std::vector<std::string> sentences;
    } cases[] = {
        {{}, {}},
        {{1, 0, {}}, {"1 line without content (empty, or only tabs and blanks) was skipped."}},
        {{3, 0, {}}, {"3 lines without content (empty, or only tabs and blanks) were skipped."}},
        {{0, 1, {true, 2}},
         {"A NUL byte on line 1 ends what is read of the file: the rest of line 1 and 2 lines after it were not "
          "read."}},
        {{0, 4, {true, 0}}, {"A NUL byte on line 4 ends what is read of the file: the rest of line 4 was not read."}},
        {{0, 4, {false, 1}}, {"A NUL byte on line 4 ends what is read of the file: 1 line after it was not read."}},
        {{2, 7, {false, 5}},
         {"A NUL byte on line 7 ends what is read of the file: 5 lines after it were not read.",
          "2 lines without content (empty, or only tabs and blanks) were skipped."}},
    };
    // When both apply the NUL sentence comes first, and counts of one take the singular.
    for (const auto& c : cases)
        EXPECT_EQ(DescribeLeftOutLines(c.leftOut), c.sentences);
}

}  // namespace
}  // namespace korvel
