/*
 * Tests small text helpers. The four trims differ only in which bytes count as padding. Case-blind
 * comparison applies to ASCII letters only. A whole number must be in its canonical written form.
 * Name lookup prefers the exact spelling and otherwise falls back to the first entry that differs
 * only in case.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/ascii_case.h"
#include "common/find_file.h"
#include "common/trim.h"
#include "common/whole_number_text.h"
#include "tests/support/test_support.h"

namespace korvel {
namespace {

using namespace std::string_literals;

// Each trim against the same texts: what differs is only which bytes pad.
struct TrimCase {
    std::string text;
    std::string spaces;
    std::string whiteSpace;
    std::string controlAndBlanks;
    std::string controlBlanksAndDelete;
};

// Each row gives the input, then what TrimSpaces, TrimAsciiWhiteSpace, TrimControlAndBlanks and
// TrimControlBlanksAndDelete should each return.
const TrimCase kTrimCases[] = {
    {"", "", "", "", ""},
    {"   ", "", "", "", ""},
    {"  a b  ", "a b", "a b", "a b", "a b"},
    {"\t a \r\n", "\t a \r\n", "a", "a", "a"},
    {"\v\fa\f\v", "\v\fa\f\v", "a", "a", "a"},
    {"\x01 a\x1F", "\x01 a\x1F", "\x01 a\x1F", "a", "a"},
    {"\x7F" "a" "\x7F", "\x7F" "a" "\x7F", "\x7F" "a" "\x7F", "\x7F" "a" "\x7F", "a"},
    {"\0a\0"s, "\0a\0"s, "\0a\0"s, "a", "a"},
    {"\xA0" "a" "\xA0", "\xA0" "a" "\xA0", "\xA0" "a" "\xA0", "\xA0" "a" "\xA0", "\xA0" "a" "\xA0"},
    {" a\tb ", "a\tb", "a\tb", "a\tb", "a\tb"},
};

TEST(Trim, EachTakesAwayOnlyItsOwnPaddingAtBothEnds)
{
    for (const TrimCase& c : kTrimCases) {
        SCOPED_TRACE(testing::PrintToString(c.text));
        EXPECT_EQ(TrimSpaces(c.text), c.spaces);
        EXPECT_EQ(TrimAsciiWhiteSpace(c.text), c.whiteSpace);
        EXPECT_EQ(TrimControlAndBlanks(c.text), c.controlAndBlanks);
        EXPECT_EQ(TrimControlBlanksAndDelete(c.text), c.controlBlanksAndDelete);
    }
}

TEST(EqualIgnoringAsciiCase, MatchesAsciiLettersOnlyAcrossCase)
{
    EXPECT_TRUE(EqualIgnoringAsciiCase("", ""));
    EXPECT_TRUE(EqualIgnoringAsciiCase("Korvtbl.Dbf", "KORVTBL.DBF"));
    EXPECT_TRUE(EqualIgnoringAsciiCase("buyprice_2", "BuyPrice_2"));
    EXPECT_FALSE(EqualIgnoringAsciiCase("CODE", "COD"));
    EXPECT_FALSE(EqualIgnoringAsciiCase("CODE", "CODEX"));
    // Bytes that differ by 0x20 but are no letters: '@' and '`', '[' and '{', '^' and '~'.
    EXPECT_FALSE(EqualIgnoringAsciiCase("@", "`"));
    EXPECT_FALSE(EqualIgnoringAsciiCase("[", "{"));
    EXPECT_FALSE(EqualIgnoringAsciiCase("^", "~"));
    // Windows-1252 letters match only themselves: "É" and "é".
    EXPECT_FALSE(EqualIgnoringAsciiCase("\xC9", "\xE9"));
    EXPECT_TRUE(EqualIgnoringAsciiCase("\xC9", "\xC9"));
    EXPECT_EQ(LowerAscii('Z'), 'z');
    EXPECT_EQ(LowerAscii('['), '[');
    // LowerAscii changes only 'A'–'Z'. Every other byte is returned as it is.
    EXPECT_EQ(LowerAscii('\xC9'), '\xC9');
}

TEST(ReadCanonicalWholeNumber, ReadsOnlyTheTextAWholeNumberIsWrittenAs)
{
    struct Case {
        std::string_view text;
        std::optional<std::uint64_t> number;
    };
    // Only the plain digit form is accepted: no sign, no spaces, no leading zero except "0"
    // itself, and at most 19 digits. The 20-digit 10000000000000000000 is refused even though it
    // fits in a uint64_t.
    const Case cases[] = {
        {"0", 0u},
        {"7", 7u},
        {"128000", 128000u},
        {"9999999999999999999", 9999999999999999999u},  // 19 digits, the most
        {"10000000000000000000", std::nullopt},         // 20 digits
        {"", std::nullopt},
        {"00", std::nullopt},
        {"012", std::nullopt},
        {"+1", std::nullopt},
        {"-1", std::nullopt},
        {" 1", std::nullopt},
        {"1 ", std::nullopt},
        {"1a", std::nullopt},
        {"1.0", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text));
        EXPECT_EQ(ReadCanonicalWholeNumber(c.text), c.number);
    }
}

TEST(FindNameIgnoringCase, AnExactNameWinsElseTheFirstThatDiffersInCase)
{
    const std::vector<std::string> entries = {"korvtbl.dbf", "Korvtbl.Dbf", "KORVTBL.DBF", "Korvtbl.Mdx"};
    // "KORVTBL.DBF" is an exact match at index 2, so it wins over index 0, which matches only when
    // case is ignored.
    EXPECT_EQ(FindNameIgnoringCase(entries, "KORVTBL.DBF"), 2u);
    EXPECT_EQ(FindNameIgnoringCase(entries, "Korvtbl.Dbf"), 1u);
    // With no exact match, the first entry that matches when case is ignored wins: index 0.
    EXPECT_EQ(FindNameIgnoringCase(entries, "KorvTbl.dbf"), 0u);
    EXPECT_EQ(FindNameIgnoringCase(entries, "korvtbl.mdx"), 3u);
    EXPECT_EQ(FindNameIgnoringCase(entries, "korvtbl.dbt"), std::nullopt);
    // The whole name must match. A prefix such as "korvtbl" finds nothing, and so does an empty
    // list.
    EXPECT_EQ(FindNameIgnoringCase(entries, "korvtbl"), std::nullopt);
    EXPECT_EQ(FindNameIgnoringCase({}, "a"), std::nullopt);
}

TEST(FindPathIgnoringCase, FindsTheEntryWhateverItsCaseElseTheNameAsGiven)
{
    test::ScratchFolder folder;
    std::filesystem::create_directories(folder.Path() / "Price Lists");
    EXPECT_EQ(FindPathIgnoringCase(folder.Path(), "Price Lists"), folder.Path() / "Price Lists");
    // A name with no entry in the folder is returned as given, joined to the folder.
    EXPECT_EQ(FindPathIgnoringCase(folder.Path(), "Db-d"), folder.Path() / "Db-d");
#ifndef _WIN32  // a file system that ignores letter case finds every spelling itself
    EXPECT_EQ(FindPathIgnoringCase(folder.Path(), "PRICE LISTS"), folder.Path() / "Price Lists");
    std::filesystem::create_directories(folder.Path() / "PRICE LISTS");
    // When two spellings both exist, the exact one is returned.
    EXPECT_EQ(FindPathIgnoringCase(folder.Path(), "PRICE LISTS"), folder.Path() / "PRICE LISTS");
    EXPECT_EQ(FindPathIgnoringCase(folder.Path(), "Price Lists"), folder.Path() / "Price Lists");
#endif
}

}  // namespace
}  // namespace korvel
