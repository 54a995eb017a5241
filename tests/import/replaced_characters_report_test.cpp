/*
 * Checks that the replaced-characters list is joined with CRLF after each line, that an empty list
 * gives empty text, and that saving overwrites an older, longer file whole or fails with one
 * message naming the path.
 */
#include "import/replaced_characters_report.h"

#include <gtest/gtest.h>

#include "tests/support/test_support.h"

namespace korvel {
namespace {

TEST(ReplacedCharactersReportTest, SavesEveryLineWithCrLfReplacingAnOlderFileOrSaysWhyItCannot)
{
    const std::vector<std::string> lines{"Line 2, Category: U+4E2D \xE4\xB8\xAD replaced by ?",
                                         "Line 9, Short Desc: bytes E2 82 (not UTF-8) replaced by ?"};
    EXPECT_EQ(ReplacedCharactersReport(lines), lines[0] + "\r\n" + lines[1] + "\r\n");
    EXPECT_EQ(ReplacedCharactersReport({}), "");

    test::ScratchFolder folder;
    const std::filesystem::path saved = folder.Path() / "replaced.txt";
    test::WriteBytes(saved, "an older, longer file that the list replaces whole, every byte of it");
    SaveReplacedCharactersReport(lines, saved);
    EXPECT_EQ(test::ReadBytes(saved), lines[0] + "\r\n" + lines[1] + "\r\n");

    // A folder that does not exist and a device that accepts no bytes must both fail the same way,
    // with the path in the message.
    for (const std::filesystem::path& path : {folder.Path() / "missing" / "replaced.txt", std::filesystem::path("/dev/full")})
        EXPECT_EQ(test::MessageOf([&] { SaveReplacedCharactersReport(lines, path); }),
                  "Unable to write to " + path.string());
}

}  // namespace
}  // namespace korvel
