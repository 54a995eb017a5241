#include "import/text_encoding.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>


namespace korvel {
namespace {

using namespace std::string_literals;

const std::string kLongAscii = "a long plain ASCII prefix, longer than a block\t";

std::string Repeated(const std::string& text, int times)
{
    std::string repeated;
    for (int i = 0; i < times; ++i)
        repeated += text;
    return repeated;
}

TEST(LooksLikeUtf8, TellsUtf8FromOtherText)
{
    const struct {
        std::string bytes;
        bool utf8;
    } cases[] = {
        {"", false},
        {"Code\tHammer\r\nA1\t12.50\r\n", false},    // plain ASCII reads the same either way
        {"Caf\xE9\tna\xEFve", false},                // Latin-1 letters
        {"\x80 5 \x93quoted\x94", false},            // Windows-1252 € and curly quotes
        {"\xEF\xBB\xBF", true},                      // a byte order mark alone
        {"\xEF\xBB\xBF" "A1\tCaf\xE9", true},        // the mark decides, whatever follows
        {"Caf\xC3\xA9", true},                       // two-byte sequence
        {"\xE2\x82\xAC 5", true},                    // three bytes: €
        {"\xF0\x9F\x98\x80", true},                  // four bytes: an emoji
        {kLongAscii + "\xC3\xA9", true},
        {"Caf\xC3\xA9 and caf\xE9", false},          // valid, then a Latin-1 byte
        {kLongAscii + "\xE9", false},
        {"\xC0\xAF", false},                         // overlong form of "/"
        {"\xE0\x80\xAF", false},                     // overlong three-byte form
        {"\xED\xA0\x80", false},                     // a surrogate
        {"\xF4\x90\x80\x80", false},                 // above U+10FFFF
        {"\xF8\x88\x80\x80\x80", false},             // five-byte form
        {"\xA9 2026", false},                        // a continuation byte without its lead
        {"Caf\xC3\xA9 \xE2\x82", false},             // a sequence cut off at the end
        {"\xF0\x9F\x98", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LooksLikeUtf8(c.bytes), c.utf8) << testing::PrintToString(c.bytes);
}

struct Converted {
    std::string text;
    std::vector<UnconvertibleCharacter> unconvertible;
};

Converted Convert(std::string text)
{
    Converted converted;
    text.resize(ConvertUtf8ToWindows1252(text.data(), text.size(), converted.unconvertible));
    converted.text = text;
    return converted;
}

TEST(ConvertUtf8ToWindows1252, MapsEveryCharacterWindows1252Has)
{
    const struct {
        std::string utf8;
        std::string windows1252;
    } cases[] = {
        {"Code\tHammer\r\n", "Code\tHammer\r\n"},
        {"\xEF\xBB\xBF" "A1\tCaf\xC3\xA9", "A1\tCaf\xE9"},  // the byte order mark goes
        {"\xE2\x82\xAC 5", "\x80 5"},
        {"€‚ƒ„…†‡ˆ‰Š‹ŒŽ‘’“”•–—˜™š›œžŸ",
         "\x80\x82\x83\x84\x85\x86\x87\x88\x89\x8A\x8B\x8C\x8E"
         "\x91\x92\x93\x94\x95\x96\x97\x98\x99\x9A\x9B\x9C\x9E\x9F"},
        // The five bytes Windows-1252 leaves unassigned stand for their C1 controls.
        {"\xC2\x81\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D", "\x81\x8D\x8F\x90\x9D"},
        {kLongAscii + "na\xC3\xAFve " + kLongAscii, kLongAscii + "na\xEFve " + kLongAscii},
        // Far behind its input after the sequences, the output takes ASCII a block at a time.
        {"xx" + Repeated("\xE2\x82\xAC", 8) + kLongAscii + "\xC3\xA9" + kLongAscii + "\xC3\xA9" + kLongAscii,
         "xx" + Repeated("\x80", 8) + kLongAscii + "\xE9" + kLongAscii + "\xE9" + kLongAscii},
    };
    for (const auto& c : cases) {
        const Converted converted = Convert(c.utf8);
        EXPECT_EQ(converted.text, c.windows1252) << testing::PrintToString(c.utf8);
        EXPECT_TRUE(converted.unconvertible.empty()) << testing::PrintToString(c.utf8);
    }

    // Every character from U+00A0 to U+00FF is its own byte.
    for (char32_t codePoint = 0xA0; codePoint <= 0xFF; ++codePoint) {
        const std::string utf8{static_cast<char>(0xC0 | (codePoint >> 6)),
                               static_cast<char>(0x80 | (codePoint & 0x3F))};
        EXPECT_EQ(Convert(utf8).text, std::string(1, static_cast<char>(codePoint))) << static_cast<unsigned>(codePoint);
    }
}

TEST(ConvertUtf8ToWindows1252, ReplacesEveryOtherCharacterAndEveryMalformedSequenceByOneQuestionMark)
{
    const struct {
        std::string utf8;
        std::string windows1252;
        char32_t codePoint;
        std::string bytes;
    } cases[] = {
        {"T\xE4\xB8\xAD!", "T?!", 0x4E2D, "\xE4\xB8\xAD"},            // CJK
        {"\xF0\x9F\x98\x80 x", "? x", 0x1F600, "\xF0\x9F\x98\x80"},   // emoji, four bytes
        {"\xC2\x85", "?", 0x85, "\xC2\x85"},                          // a C1 control Windows-1252 has not
        {"A1\xEF\xBB\xBF", "A1?", 0xFEFF, "\xEF\xBB\xBF"},              // a byte order mark inside the text
        {"\xC5\x81\xC3\xB3" "d\xC5\xBA", "?\xF3" "d?", 0x141, "\xC5\x81"},  // Łódź: two reported, first shown
        {"a\xE2\x82" "b", "a?b", kNotUtf8, "\xE2\x82"},               // a sequence cut short
        {"Caf\xE9", "Caf?", kNotUtf8, "\xE9"},                        // a Latin-1 byte
        {"\xC0\xAF", "??", kNotUtf8, "\xC0"},                         // an overlong form: each byte
        {"\xED\xA0\x80", "???", kNotUtf8, "\xED"},                    // a surrogate: each byte
        {"x\xF0\x9F\x98", "x?", kNotUtf8, "\xF0\x9F\x98"},            // cut off at the end
    };
    for (const auto& c : cases) {
        const Converted converted = Convert(c.utf8);
        EXPECT_EQ(converted.text, c.windows1252) << testing::PrintToString(c.utf8);
        ASSERT_FALSE(converted.unconvertible.empty()) << testing::PrintToString(c.utf8);
        EXPECT_EQ(converted.unconvertible.size(),
                  static_cast<std::size_t>(std::count(c.windows1252.begin(), c.windows1252.end(), '?')));
        EXPECT_EQ(converted.unconvertible[0].codePoint, c.codePoint) << testing::PrintToString(c.utf8);
        EXPECT_EQ(converted.unconvertible[0].bytes, c.bytes);
    }
}

TEST(ConvertUtf8ToWindows1252, ReportsTheFileLineAndTheColumnOfEachCharacter)
{
    // A header line, CR LF ends, a converted character before a reported one,
    // LF then CR (an empty line 5), an empty line 7 and a last line without its end.
    const std::string utf8 =
        "\xEF\xBB\xBF" "Code\tName\tNote\r\n"
        "A1\tCaf\xC3\xA9 \xE4\xB8\xAD\r\n"
        "A2\tx\ty\xF0\x9F\x98\x80\n"
        "A3\n\r"
        "\xE4\xB8\xAD\r\n"
        "\r\n"
        "A5\t\t\t\t\xE9";
    const Converted converted = Convert(utf8);
    EXPECT_EQ(converted.text, "Code\tName\tNote\r\nA1\tCaf\xE9 ?\r\nA2\tx\ty?\nA3\n\r?\r\n\r\nA5\t\t\t\t?");
    const std::vector<UnconvertibleCharacter> expected = {
        {2, 1, 0x4E2D, "\xE4\xB8\xAD"},
        {3, 2, 0x1F600, "\xF0\x9F\x98\x80"},
        {6, 0, 0x4E2D, "\xE4\xB8\xAD"},
        {8, 4, kNotUtf8, "\xE9"},
    };
    EXPECT_EQ(converted.unconvertible, expected);
}

// Random texts of valid and broken pieces against what must hold of any
// conversion: tabs and line ends stay where they were, each "?" that was not
// in the text is one report entry, an entry's bytes are its character's
// UTF-8, and text with nothing to report comes back as it was when its
// Windows-1252 bytes are written as UTF-8 again.
TEST(ConvertUtf8ToWindows1252, HoldsForRandomTextsOfValidAndBrokenPieces)
{
    const std::string pieces[] = {
        "a",         "Z",         "?",         "\t",           "\r",           "\n",
        "\xC3\xA9",  "\xE2\x82\xAC", "\xC5\xA0",  "\xC2\xA0",      "\xC2\x81",      "\xE4\xB8\xAD",
        "\xF0\x9F\x98\x80", "\xEF\xBB\xBF", "\x80",  "\xC3",          "\xE2\x82",      "\xF0\x9F",
        "\xFF",      "\xED\xA0\x80", "\xC0\xAF",  "\xF4\x90\x80\x80", kLongAscii,
    };
    std::uint64_t seed = 88172645463325252u;
    auto next = [&seed](std::size_t below) {
        seed ^= seed << 13;
        seed ^= seed >> 7;
        seed ^= seed << 17;
        return static_cast<std::size_t>(seed % below);
    };
    auto utf8Of = [](char32_t codePoint) {
        std::string bytes;
        if (codePoint < 0x80) {
            bytes += static_cast<char>(codePoint);
        } else if (codePoint < 0x800) {
            bytes += static_cast<char>(0xC0 | (codePoint >> 6));
            bytes += static_cast<char>(0x80 | (codePoint & 0x3F));
        } else if (codePoint < 0x10000) {
            bytes += static_cast<char>(0xE0 | (codePoint >> 12));
            bytes += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
            bytes += static_cast<char>(0x80 | (codePoint & 0x3F));
        } else {
            bytes += static_cast<char>(0xF0 | (codePoint >> 18));
            bytes += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
            bytes += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
            bytes += static_cast<char>(0x80 | (codePoint & 0x3F));
        }
        return bytes;
    };
    auto controls = [](const std::string& text) {
        std::string kept;
        for (const char c : text)
            if (c == '\t' || c == '\r' || c == '\n')
                kept += c;
        return kept;
    };
    for (int round = 0; round < 20000; ++round) {
        std::string text;
        for (std::size_t count = next(64); count > 0; --count)
            text += pieces[next(std::size(pieces))];
        const Converted converted = Convert(text);
        const std::string trace = testing::PrintToString(text);

        ASSERT_LE(converted.text.size(), text.size()) << trace;
        ASSERT_EQ(controls(converted.text), controls(text)) << trace;
        const auto questionMarks = [](const std::string& bytes) { return std::count(bytes.begin(), bytes.end(), '?'); };
        ASSERT_EQ(questionMarks(converted.text),
                  questionMarks(text) + static_cast<std::ptrdiff_t>(converted.unconvertible.size()))
            << trace;
        for (std::size_t i = 0; i < converted.unconvertible.size(); ++i) {
            const UnconvertibleCharacter& entry = converted.unconvertible[i];
            if (entry.codePoint != kNotUtf8) {
                ASSERT_EQ(utf8Of(entry.codePoint), entry.bytes) << trace;
            }
            if (i > 0) {
                const UnconvertibleCharacter& before = converted.unconvertible[i - 1];
                ASSERT_TRUE(before.line < entry.line || (before.line == entry.line && before.column <= entry.column))
                    << trace;
            }
        }
        const bool byteOrderMark = text.starts_with("\xEF\xBB\xBF");
        if (LooksLikeUtf8(text) && !byteOrderMark) {
            for (const UnconvertibleCharacter& entry : converted.unconvertible)
                ASSERT_NE(entry.codePoint, kNotUtf8) << trace;
        }
        if (converted.unconvertible.empty()) {
            std::string again = byteOrderMark ? "\xEF\xBB\xBF" : "";
            for (const char byte : converted.text) {
                const auto value = static_cast<unsigned char>(byte);
                again += utf8Of(value >= 0x80 && value <= 0x9F ? kWindows1252From80To9F[value - 0x80] : value);
            }
            ASSERT_EQ(again, text);
        }
    }
}

TEST(DescribeUnconvertible, NamesTheLineTheFieldAndTheCharacter)
{
    const struct {
        std::uint64_t line;
        char32_t codePoint;
        std::string bytes;
        std::string where;
        std::string text;
    } cases[] = {
        {2, 0x4E2D, "\xE4\xB8\xAD", "Short Desc", "Line 2, Short Desc: U+4E2D \xE4\xB8\xAD replaced by ?"},
        {40, 0x1F600, "\xF0\x9F\x98\x80", "Code", "Line 40, Code: U+1F600 \xF0\x9F\x98\x80 replaced by ?"},
        {3, 0x85, "\xC2\x85", "column 10", "Line 3, column 10: U+0085 replaced by ?"},
        {1, kNotUtf8, "\xE2\x82", "Code", "Line 1, Code: bytes E2 82 (not UTF-8) replaced by ?"},
        {7, kNotUtf8, "\xE9", "Category", "Line 7, Category: byte E9 (not UTF-8) replaced by ?"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DescribeUnconvertible({c.line, 0, c.codePoint, c.bytes}, c.where), c.text);
}

}  // namespace
}  // namespace korvel
