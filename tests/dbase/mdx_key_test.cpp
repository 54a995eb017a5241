/*
 * Checks the index key encodings and the order CompareKeys gives them: numeric keys built from
 * ParseDecimal values, date keys built from a blank-date key, padded character keys, and the width
 * and rounding rules of FormatDecimal. Expected keys are written as hex text from Hex, so a failed
 * check prints the bytes that differ. Keys written with another writer's digit count or blank-date
 * bytes must compare equal to this code's own.
 */
#include "dbase/mdx_key.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace korvel::dbase {
namespace {

// Turns each byte into two upper-case hex digits, with one space between bytes, so two bytes 0x3A
// 0x05 read "3A 05" and compare as plain text against the expected keys.
std::string Hex(std::string_view bytes)
{
    static const char* digits = "0123456789ABCDEF";
    std::string text;
    for (const char c : bytes) {
        // The cast to unsigned char keeps bytes of 0x80 and above from going negative, so the
        // shifts below stay inside the table of sixteen digits.
        const auto b = static_cast<unsigned char>(c);
        if (!text.empty())
            text += ' ';
        // The high nibble is written first, then the low one, so each byte always takes exactly
        // two characters.
        text += digits[b >> 4];
        text += digits[b & 15];
    }
    return text;
}

TEST(MdxKeyTest, NumericKeysAreTheDecimalEncodingWithTheWholeIntegerDigitCount)
{
    const struct {
        const char* text;
        const char* key;
    } cases[] = {
        {"0", "34 01 00 00 00 00 00 00 00 00 00 00"},
        {"", "34 01 00 00 00 00 00 00 00 00 00 00"},  // a blank field keys as zero
        {"1", "35 05 10 00 00 00 00 00 00 00 00 00"},
        {"5", "35 05 50 00 00 00 00 00 00 00 00 00"},
        {"-5", "35 85 50 00 00 00 00 00 00 00 00 00"},
        {"10", "36 09 10 00 00 00 00 00 00 00 00 00"},
        {"100", "37 0D 10 00 00 00 00 00 00 00 00 00"},
        {"  123.45", "37 15 12 34 50 00 00 00 00 00 00 00"},
        {"-123.45", "37 95 12 34 50 00 00 00 00 00 00 00"},
        {"0.05", "33 09 50 00 00 00 00 00 00 00 00 00"},
        {".05", "33 09 50 00 00 00 00 00 00 00 00 00"},
        {"99999", "39 15 99 99 90 00 00 00 00 00 00 00"},
        {"1234567.89", "3B 25 12 34 56 78 90 00 00 00 00 00"},
        {"1000.0000", "38 11 10 00 00 00 00 00 00 00 00 00"},
        {"108.5788", "37 1D 10 85 78 80 00 00 00 00 00 00"},
        {"0.0277", "33 11 27 70 00 00 00 00 00 00 00 00"},
        {"12345678901.2345", "3F 3D 12 34 56 78 90 12 34 50 00 00"},
    };
    // The case's text is printed with any mismatch, because several inputs (a blank, "0.05" and
    // ".05") share one expected key.
    for (const auto& c : cases)
        EXPECT_EQ(Hex(NumericKey(ParseDecimal(c.text))), c.key) << c.text;
}

TEST(MdxKeyTest, NumericKeysCompareByValueWhateverDigitCountWasStored)
{
    // Sorted values, including zero, negatives and magnitudes below one.
    const std::vector<std::string> sorted = {"-1234567.89", "-100", "-10.5", "-10", "-0.5", "-0.05", "0",
                                             "0.0277",      "0.05", "0.5",   "1",   "9.99", "10",    "10.3769",
                                             "100",         "108.5788", "5593.77", "5593.7766", "99999"};
    // Every ordered pair is compared, including each value with itself, so the checks cover both
    // directions of each pair and equality.
    for (std::size_t i = 0; i < sorted.size(); ++i)
        for (std::size_t j = 0; j < sorted.size(); ++j) {
            const int order =
                CompareKeys('N', NumericKey(ParseDecimal(sorted[i])), NumericKey(ParseDecimal(sorted[j])));
            // Together with the next check this requires a negative result exactly when i < j,
            // zero only on the diagonal, and therefore a positive result exactly when i > j.
            EXPECT_EQ(order < 0, i < j) << sorted[i] << " vs " << sorted[j];
            EXPECT_EQ(order == 0, i == j) << sorted[i] << " vs " << sorted[j];
        }
    // Another writer's count for 100 (one digit, trailing zeros not counted) is the same value.
    std::string otherCount = NumericKey(ParseDecimal("100"));
    otherCount[1] = 0x05;
    EXPECT_EQ(CompareKeys('N', otherCount, NumericKey(ParseDecimal("100"))), 0);
    // A key with the other digit count must still order by value against a neighbouring value, not
    // only against an equal one.
    EXPECT_LT(CompareKeys('N', otherCount, NumericKey(ParseDecimal("108.5788"))), 0);
}

TEST(MdxKeyTest, DateKeysAreJulianDaysAsDoublesAndBlankSortsLast)
{
    // This pins the day-number scale that the date keys below are built on.
    EXPECT_EQ(JulianDay(2000, 1, 1), 2451545);
    EXPECT_EQ(Hex(DateKey("20240309", DefaultBlankDateKey())), "00 00 00 80 6D C5 42 41");
    EXPECT_EQ(Hex(DateKey("19991231", DefaultBlankDateKey())), "00 00 00 00 2C B4 42 41");
    EXPECT_EQ(Hex(DefaultBlankDateKey()), "00 00 00 F3 FF FF 13 42");
    // A date field of eight blanks yields the blank key that was passed in, byte for byte.
    EXPECT_EQ(DateKey("        ", DefaultBlankDateKey()), DefaultBlankDateKey());

    const std::string blank = DefaultBlankDateKey();
    EXPECT_LT(CompareKeys('D', DateKey("19991231", blank), DateKey("20240309", blank)), 0);
    // Even the largest date a field can hold sorts before the blank key, so blank dates come last.
    EXPECT_LT(CompareKeys('D', DateKey("99991231", blank), blank), 0);
    // Another writer's blank (1.0E300) is the same blank.
    const std::string otherBlank("\x9C\x75\x00\x88\x3C\xE4\x37\x7E", 8);
    // Recognition goes by value, not by the exact bytes, so the next comparison can treat both
    // blanks as one key.
    EXPECT_TRUE(IsBlankDateKey(otherBlank));
    EXPECT_EQ(CompareKeys('D', otherBlank, blank), 0);
}

TEST(MdxKeyTest, CharacterKeysKeepTrailingBlanksAndCompareByBytes)
{
    // Short values are padded with blanks up to the key length.
    EXPECT_EQ(CharacterKey("A1", 5), "A1   ");
    // Longer values are cut off at the key length.
    EXPECT_EQ(CharacterKey("ABCDEFG", 5), "ABCDE");
    EXPECT_LT(CompareKeys('C', "A    ", "A!   "), 0);  // a blank is below every printable byte
    EXPECT_LT(CompareKeys('C', "Z    ", "a    "), 0);  // upper case before lower case
    EXPECT_LT(CompareKeys('C', "z    ", "\xE9    "), 0);  // bytes >= 0x80 after ASCII
}

TEST(MdxKeyTest, DecimalsRoundAndFormatAsStrDoes)
{
    // FormatDecimal takes a value, a total width and a number of decimals, rounds, and
    // right-aligns the result in the width.
    EXPECT_EQ(FormatDecimal(ParseDecimal("123.456"), 10, 2), "    123.46");
    // Half a unit in the last place rounds away from zero, so -0.005 becomes -0.01.
    EXPECT_EQ(FormatDecimal(ParseDecimal("-0.005"), 6, 2), " -0.01");
    // A negative value that rounds to zero is printed without a minus sign.
    EXPECT_EQ(FormatDecimal(ParseDecimal("-0.004"), 6, 2), "  0.00");
    // Rounding can carry into a new integer digit, and the result still has to fit the width of 5.
    EXPECT_EQ(FormatDecimal(ParseDecimal("99.96"), 5, 1), "100.0");
    EXPECT_EQ(FormatDecimal(ParseDecimal("12"), 10, 0), "        12");
    // "123.46" needs 6 characters but the width is 5, so one decimal is dropped and the value is
    // rounded again to 123.5.
    EXPECT_EQ(FormatDecimal(ParseDecimal("123.456"), 5, 2), "123.5");  // fewer decimals when they do not fit
    // If even the integer part does not fit, the whole width is filled with asterisks.
    EXPECT_EQ(FormatDecimal(ParseDecimal("123456"), 5, 0), "*****");
    // ParseDecimal accepts exponent notation, and FormatDecimal prints the result without it.
    EXPECT_EQ(FormatDecimal(ParseDecimal("1.5E+3"), 6, 0), "  1500");
}

}  // namespace
}  // namespace korvel::dbase
