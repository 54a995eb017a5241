// Number, flag, date and memo-pointer texts of DBF fields.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>
#include <string>
#include <tuple>

#include "dbase/dbf_field_codec.h"

namespace korvel::dbase {
namespace {

// A value and an N(width, decimals) column, with the text the column must hold.
struct FormatCase {
    double value;
    unsigned width;
    unsigned decimals;
    const char* text;  // nullptr: does not fit
};

TEST(FormatNumber, RoundsHalfAwayFromZeroAndRefusesWhatDoesNotFit)
{
    // -0.001 rounds to "0.00" with no minus sign, and -0.0001 does the same at 3 places. 99.995
    // rounds to 100.00, which needs 6 characters and so does not fit 5. A leading zero is dropped
    // only when the width has no room for it, so 0.5 gives ".50" in 3 but " 0.50" in 5. -0.5
    // cannot fit 3 at all, and NaN and infinity are always refused.
    const FormatCase cases[] = {
        {12.5, 10, 2, "     12.50"}, {-12, 4, 0, " -12"},      {1234567.89, 10, 2, "1234567.89"},
        {1.005, 6, 2, "  1.01"},     {-1.005, 6, 2, " -1.01"},   {2.5, 3, 0, "  3"},
        {-2.5, 3, 0, " -3"},         {0.5, 5, 2, " 0.50"},       {0.5, 3, 2, ".50"},
        {-0.001, 6, 2, "  0.00"},    {9999, 4, 0, "9999"},       {10000, 4, 0, nullptr},
        {-1000, 4, 0, nullptr},      {99.995, 5, 2, nullptr},    {1.175, 20, 4, "              1.1750"},
        {1e15, 20, 0, "    1000000000000000"},                   {NAN, 10, 2, nullptr},
        {INFINITY, 10, 2, nullptr},  {0, 1, 0, "0"},              {-0.5, 4, 2, "-.50"},
        {-0.5, 3, 2, nullptr},       {0.125, 4, 3, ".125"},       {-0.0001, 5, 3, "0.000"},
    };
    for (const FormatCase& c : cases) {
        char out[32];
        // Filling with '#' lets the check after the call show that no byte past the field was
        // written, whether or not the number fit.
        std::fill(std::begin(out), std::end(out), '#');
        bool fits = FormatNumber(c.value, c.width, c.decimals, out);
        SCOPED_TRACE(std::to_string(c.value) + " in N(" + std::to_string(c.width) + "," + std::to_string(c.decimals) + ")");
        ASSERT_EQ(fits, c.text != nullptr);
        if (fits) {
            EXPECT_EQ(std::string(out, c.width), c.text);
        }
        EXPECT_EQ(out[c.width], '#');  // nothing written past the field
    }
}

// Decimals of up to 15 digits, written with more places than the column keeps
// or fewer: the column holds the decimal rounded half away from zero, and
// reading the column's text gives exactly what strtod gives.
TEST(FormatNumber, DecimalsOfUpTo15DigitsAgreeWithIntegerRounding)
{
    // The fixed seed makes every run draw the same 20000 cases.
    std::mt19937_64 random(20240309);
    for (int i = 0; i < 20000; ++i) {
        // At most 15 digits keep the integer exact in a double.
        int digitCount = 1 + static_cast<int>(random() % 15);
        std::int64_t limit = 1;
        for (int d = 0; d < digitCount; ++d)
            limit *= 10;
        std::int64_t digits = static_cast<std::int64_t>(random() % static_cast<std::uint64_t>(limit));
        if (random() % 2)
            digits = -digits;
        int places = static_cast<int>(random() % 7);
        // The cap keeps kept times 10 to the power (decimals - places) below 10^18, within 64
        // bits. For example, 15 digits with 0 places allow at most 3 decimals.
        int decimals = std::min(static_cast<int>(random() % 7), places + 18 - digitCount);  // within 64 bits
        double value = static_cast<double>(digits) / std::pow(10.0, places);

        // The expected column text, by integer arithmetic on the digits.
        std::int64_t kept = digits;
        // Rounds half away from zero on the integer. For example, 12345 with 3 places to 1 decimal
        // gives divisor 100, rest 45 and kept 123, so 12.3; a rest of 50 would make kept 124. rest
        // takes the sign of digits, hence llabs.
        if (places > decimals) {
            std::int64_t divisor = static_cast<std::int64_t>(std::pow(10.0, places - decimals));
            std::int64_t rest = kept % divisor;
            kept /= divisor;
            if (std::llabs(rest) * 2 >= divisor)
                kept += digits < 0 ? -1 : 1;
        } else {
            for (int d = places; d < decimals; ++d)
                kept *= 10;
        }
        std::string magnitude = std::to_string(std::llabs(kept));
        // Pads with zeros so at least one digit stands before the point: kept 5 with 3 decimals
        // becomes "0005", and then "0.005".
        if (magnitude.size() <= static_cast<std::size_t>(decimals))
            magnitude.insert(0, decimals + 1 - magnitude.size(), '0');
        std::string expected = (kept < 0 ? "-" : "") + magnitude.substr(0, magnitude.size() - decimals);
        if (decimals > 0)
            expected += "." + magnitude.substr(magnitude.size() - decimals);

        char out[24];
        SCOPED_TRACE(std::to_string(digits) + "e-" + std::to_string(places) + " to " + std::to_string(decimals) +
                     " places");
        // The field is 24 characters wide, so every case fits, and the text is right-aligned with
        // leading spaces, which are stripped before comparing.
        ASSERT_TRUE(FormatNumber(value, sizeof out, decimals, out));
        std::string_view text(out, sizeof out);
        text.remove_prefix(text.find_first_not_of(' '));
        ASSERT_EQ(text, expected);

        double parsed = 0;
        ASSERT_EQ(ParseNumber(text, parsed), NumberText::Value);
        // The value parsed back must equal exactly what strtod gives for the expected text.
        EXPECT_EQ(parsed, std::strtod(expected.c_str(), nullptr));
    }
}

TEST(ParseNumber, AcceptsTheFormsWritersUse)
{
    // A comma alone works as the decimal point, as in "175,50", but a comma together with a point,
    // as in "5,550.000", is invalid. An exponent, a leading '+' and a trailing point are accepted.
    // A field of all blanks or all stars reads as Blank rather than zero.
    const std::pair<const char*, double> values[] = {
        {"     12.50", 12.5}, {" -12", -12}, {"+5", 5}, {".50", 0.5}, {"-.5", -0.5}, {"1.5E+3", 1500}, {"175,50", 175.5},
        {"5.", 5},           {"-0012.500", -12.5},        {"12345678901234567", 12345678901234567.0}};
    for (const auto& [text, expected] : values) {
        double value = 0;
        EXPECT_EQ(ParseNumber(text, value), NumberText::Value) << text;
        EXPECT_EQ(value, expected) << text;
    }
    double value = 0;
    EXPECT_EQ(ParseNumber("          ", value), NumberText::Blank);
    EXPECT_EQ(ParseNumber("*****", value), NumberText::Blank);
    EXPECT_EQ(ParseNumber("12a", value), NumberText::Invalid);
    EXPECT_EQ(ParseNumber("5,550.000", value), NumberText::Invalid);
}

TEST(FieldTexts, PaddingOfBlanksAndNulsIsTrimmedWhateverItsLength)
{
    using namespace std::string_literals;
    // Spaces and NULs count alike as padding and can be mixed in any order and length. Padding
    // inside the text, such as the seven spaces between a and b, is kept.
    const std::tuple<std::string, std::string, std::string> cases[] = {
        // raw, without trailing padding, without padding at either end
        {"", "", ""},
        {"abc", "abc", "abc"},
        {"  abc  ", "  abc", "abc"},
        {"a" + std::string(30, ' '), "a", "a"},
        {std::string(17, ' ') + "a b" + std::string(9, ' '), std::string(17, ' ') + "a b", "a b"},
        {"x\0 \0 \0 \0 \0 \0 \0 \0"s, "x", "x"},
        {"\0\0\0\0\0\0\0\0\0x\0\0\0\0\0\0\0\0\0"s, "\0\0\0\0\0\0\0\0\0x"s, "x"},
        {std::string(40, ' '), "", ""},
        {"xy" + std::string(33, ' ') + std::string(8, '\0') + std::string(70, ' '), "xy", "xy"},
        {std::string(64, ' ') + "z" + std::string(64, ' '), std::string(64, ' ') + "z", "z"},
        {std::string(16, '\0'), "", ""},
        {"a" + std::string(7, ' ') + "b" + std::string(8, ' '), "a" + std::string(7, ' ') + "b", "a" + std::string(7, ' ') + "b"},
    };
    for (const auto& [raw, trailing, both] : cases) {
        EXPECT_EQ(TrimTrailingBlanks(raw), trailing) << '"' << raw << '"';
        EXPECT_EQ(TrimBlanks(raw), both) << '"' << raw << '"';
    }
}

TEST(FieldTexts, FlagsDatesAndMemoPointers)
{
    // 'T' and 'y' read as true and 'n' as false, while '?' and a space mean no value.
    EXPECT_EQ(ParseLogical('T'), true);
    EXPECT_EQ(ParseLogical('y'), true);
    EXPECT_EQ(ParseLogical('n'), false);
    EXPECT_EQ(ParseLogical('?'), std::nullopt);
    EXPECT_EQ(ParseLogical(' '), std::nullopt);

    // An empty text counts as a valid blank date. 2024-02-29 falls in a leap year, while 2023 has
    // no such day, and seven digits or month 13 are rejected.
    EXPECT_TRUE(IsDateText("20240229"));
    EXPECT_TRUE(IsDateText(""));
    EXPECT_FALSE(IsDateText("20230229"));
    EXPECT_FALSE(IsDateText("2024031"));
    EXPECT_FALSE(IsDateText("20241301"));

    // Blanks or 0 mean no memo block. Leading zeros or leading NULs are accepted, but blanks after
    // or inside the number, or letters, give no block. FormatMemoBlock right-aligns the number
    // with spaces in 10 characters.
    EXPECT_EQ(ParseMemoBlock("         1"), 1u);
    EXPECT_EQ(ParseMemoBlock("0000000012"), 12u);
    EXPECT_EQ(ParseMemoBlock("          "), 0u);
    EXPECT_EQ(ParseMemoBlock("         0"), 0u);
    EXPECT_EQ(ParseMemoBlock("    1 2   "), std::nullopt);
    EXPECT_EQ(ParseMemoBlock("     abc  "), std::nullopt);
    EXPECT_EQ(ParseMemoBlock(std::string("\0\0\0\0\0\0\0\0\0" "7", 10)), 7u);
    EXPECT_EQ(ParseMemoBlock("12        "), std::nullopt);  // blanks after the number
    char pointer[10];
    FormatMemoBlock(4321, pointer);
    EXPECT_EQ(std::string(pointer, 10), "      4321");
}

TEST(FieldTexts, DatesAndBlanksAreWrittenAsReadersExpect)
{
    char date[8];
    // Spaces around the date are trimmed, and an empty text writes 8 spaces. An impossible date or
    // another format returns false and leaves the field blank, as the check after "2024-03-09"
    // shows.
    EXPECT_TRUE(WriteDate(" 20240309 ", date, sizeof date));
    EXPECT_EQ(std::string(date, 8), "20240309");
    EXPECT_TRUE(WriteDate("", date, sizeof date));
    EXPECT_EQ(std::string(date, 8), "        ");
    EXPECT_FALSE(WriteDate("20240230", date, sizeof date));
    EXPECT_FALSE(WriteDate("2024-03-09", date, sizeof date));
    EXPECT_EQ(std::string(date, 8), "        ");
    // All blanks, all zeros, or blanks ending in 0 read as no date.
    for (std::string_view empty : {"        ", "00000000", "       0"})
        EXPECT_EQ(DateOfField(empty), "") << empty;
    EXPECT_EQ(DateOfField("19991231"), "19991231");

    struct Case {
        char type;
        bool level7;
        std::string blank;
    };
    const Case cases[] = {{'C', false, "    "}, {'N', false, "    "}, {'L', false, "?"},  {'L', true, " "},
                          {'I', true, std::string(4, '\0')},       {'O', true, std::string(8, '\0')}};
    for (const Case& c : cases) {
        std::string out(c.blank.size(), 'x');
        WriteBlank(c.type, c.level7, out.data(), out.size());
        EXPECT_EQ(out, c.blank) << c.type << c.level7;
    }
}

TEST(Level7Numbers, LongsAreBigEndianWithTheSignBitInverted)
{
    // Encodes big-endian with the top bit flipped, so 0 becomes 80 00 00 00 and -1 becomes 7F FF
    // FF FF. Comparing the bytes as unsigned values then orders them as the signed numbers.
    const std::pair<std::int32_t, std::string> cases[] = {
        {0, std::string("\x80\x00\x00\x00", 4)}, {1, std::string("\x80\x00\x00\x01", 4)}, {-1, "\x7F\xFF\xFF\xFF"}};
    for (const auto& [value, bytes] : cases) {
        char out[4];
        EncodeLevel7Long(value, out);
        EXPECT_EQ(std::string(out, 4), bytes);
        EXPECT_EQ(DecodeLevel7Long(bytes.data()), value);
    }
    EXPECT_EQ(DecodeLevel7Double("\xC0\x09\x21\xFB\x54\x44\x2D\x18"), 3.141592653589793);
}

}  // namespace
}  // namespace korvel::dbase
