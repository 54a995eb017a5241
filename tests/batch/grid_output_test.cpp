#include "tools/korvel-batch/grid_output.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "common/tab_escape.h"
#include "import/staging_grid.h"
#include "tests/support/test_support.h"

namespace korvel::batch {
namespace {

using test::PlainEscape;

// EscapeText of a copy in a heap block of exactly the text's size, so that a
// read past the text is caught by the address sanitizer.
std::string EscapeExactCopy(const std::string& text)
{
    const std::unique_ptr<char[]> copy(new char[text.size()]);
    text.copy(copy.get(), text.size());
    return EscapeText({copy.get(), text.size()});
}

// Every length a short or long text takes its own way through (up to three
// 16-byte chunks and a tail), with each byte that needs an escape, each byte
// the escape test may take for one (VT, FF) and a zero byte at every place.
TEST(EscapeText, EachSpecialByteAtEachPlace)
{
    const std::string specials[] = {"\\", "\t", "\r", "\n", "\v", "\f", std::string(1, '\0'), "\x01", "\r\n", "\\\\\\"};
    for (std::size_t length = 0; length <= 50; ++length) {
        const std::string plain(length, 'a');
        ASSERT_EQ(EscapeExactCopy(plain), plain) << length;
        for (const std::string& special : specials) {
            for (std::size_t at = 0; at + special.size() <= length; ++at) {
                std::string text = plain;
                text.replace(at, special.size(), special);
                ASSERT_EQ(EscapeExactCopy(text), PlainEscape(text)) << "length " << length << " at " << at;
            }
        }
    }
}

// Hits close together, in the overlap of the last chunk and at both ends.
TEST(EscapeText, ManyEscapes)
{
    const std::string cases[] = {
        std::string(40, '\\'),
        std::string(17, '\n'),
        "line one\r\nline two\r\nline three\r\n",
        "0123456789abcdef\r\n0123456789abc\\",
        "\t0123456789abcdef0123456789abcdef\t",
        "0123456789abcd\\\v\f\r\nxyz0123456789",
        "ab\\c\\d\\e\\f\\g\\h\\i\\j\\k\\l\\m",
    };
    for (const std::string& text : cases)
        EXPECT_EQ(EscapeExactCopy(text), PlainEscape(text)) << PlainEscape(text);
}

std::string PrintedGrid(const StagingGrid& grid)
{
    std::FILE* file = std::tmpfile();
    EXPECT_NE(file, nullptr);
    WriteGrid(grid, file);
    std::string printed(static_cast<std::size_t>(std::ftell(file)), '\0');
    std::rewind(file);
    EXPECT_EQ(std::fread(printed.data(), 1, printed.size(), file), printed.size());
    std::fclose(file);
    return printed;
}

// Rows on both threads' blocks, long cells that make the row's room grow,
// empty cells and each status. The first row of each thread's first block is
// the longest that its cells' sizes allow: all backslashes, 15 bytes a cell
// (the longest short cell), and a 16-byte one before them in the first; they
// fill the exact room first made, where an overrun is caught by the address
// sanitizer.
TEST(WriteGrid, RowsOfEveryKind)
{
    StagingGrid grid;
    constexpr int kRows = 1500;
    grid.SetRowCount(kRows);
    std::string expected;
    for (int row = 1; row < kRows; ++row) {
        for (int column = 0; column < StagingGrid::kColumnCount; ++column) {
            std::string text;
            if (row == 1 || row == 513)
                text = std::string(row == 1 && column == 0 ? 16 : 15, '\\');
            else if (row % 97 == 0)
                text = std::string(static_cast<std::size_t>(row + column), '\\');
            else if ((row + column) % 5 != 0)
                text = std::to_string(row) + std::string(static_cast<std::size_t>((row * column) % 40), 'x') + "\r\n";
            const auto status = static_cast<CellStatus>((row + column) % 3);
            grid.SetCell(column, row, text);
            grid.SetStatus(column, row, status);
            expected += std::to_string(status) + ":" + PlainEscape(text);
            expected += column + 1 < StagingGrid::kColumnCount ? '\t' : '\n';
        }
    }
    EXPECT_EQ(PrintedGrid(grid), expected);
}

}  // namespace
}  // namespace korvel::batch
