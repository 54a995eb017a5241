/*
 * Checks how grid cell texts become values: which texts count as true, decimals with either
 * separator, signed 32-bit whole numbers and the tax factor. Each refused text must raise its
 * exact error message. Plain decimals are also checked bit for bit against the general
 * extended-precision reader, over a seeded run of random texts.
 */
#include "export/cell_conversions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <random>

#include "common/error.h"
#include "common/long_double_chars.h"

namespace korvel {
namespace {

TEST(IsTrueText, FirstCharacterTYtyIsTrue)
{
    for (const char* text : {"TRUE", "True", "Yes", "y", "t"})
        EXPECT_TRUE(IsTrueText(text)) << text;
    // A leading space or a leading digit makes a text false, and the empty text is false rather
    // than an error.
    for (const char* text : {"FALSE", "No", "1", "0", "", " TRUE"})
        EXPECT_FALSE(IsTrueText(text)) << text;
}

TEST(TextToDecimal, ReadsBothSeparatorsAndRefusesTheRestWithTheExactMessage)
{
    struct Case {
        const char* text;
        char separator;
        long double value;
    };
    // Spaces around the number, an explicit plus, a separator with no digit before it, and
    // exponents in either letter case are all accepted.
    for (const Case& c : {Case{"12.50", '.', 12.5L}, Case{"12,50", ',', 12.5L}, Case{"-0.25", '.', -0.25L},
                          Case{" +3 ", '.', 3.0L}, Case{".5", '.', 0.5L}, Case{"1.2345679E8", '.', 123456790.0L},
                          Case{"2e-2", '.', 0.02L}})
        EXPECT_EQ(TextToDecimal(c.text, c.separator), c.value) << c.text;
    // Every text here is read with the comma as separator, so "1.5" is refused just like a bad
    // exponent, a digit group or a lone separator. The message quotes the text exactly as given,
    // empty text included.
    for (const char* text : {"", " ", "abc", "1.5", "1,5.0", "--1", "1e", "1 000", "e5", ","}) {
        try {
            TextToDecimal(text, ',');
            ADD_FAILURE() << text;
        } catch (const Error& e) {
            EXPECT_EQ(e.what(), "'" + std::string(text) + "' is not a valid floating point value");
        }
    }
}

// Plain decimals are read without the general number reader: the value must
// be the very one it gives, to the last bit of extended precision, for every
// length of digits and decimals up to the shortcut's limit and past it.
TEST(TextToDecimal, PlainDecimalsGiveTheGeneralReadersValueToTheLastBit)
{
    // The fixed seed makes the run repeatable, so a failing text comes back on the next run.
    std::mt19937_64 random(11);
    for (int n = 0; n < 200000; ++n) {
        const std::size_t digits = 1 + random() % 20;
        std::string text = random() % 4 == 0 ? "-" : "";
        // The point can fall anywhere from 0 to digits. At 0 or at digits no separator is written,
        // so whole numbers are covered too. For example, 3 digits with the point at 1 give "d.dd".
        const std::size_t point = random() % (digits + 1);
        for (std::size_t i = 0; i < digits; ++i) {
            if (i == point && i > 0)
                text += '.';
            text += static_cast<char>('0' + random() % 10);
        }
        long double expected = 0;
        // ASSERT ends the test at the first bad text instead of reporting thousands of them.
        ASSERT_EQ(LongDoubleFromChars(text.data(), text.data() + text.size(), expected).ec, std::errc()) << text;
        const long double value = TextToDecimal(text, '.');
        // The stored bytes are compared rather than using ==, so the two values must agree in
        // every bit of the first ten bytes.
        ASSERT_EQ(std::memcmp(&value, &expected, 10), 0) << text;
        std::string comma = text;
        std::replace(comma.begin(), comma.end(), '.', ',');
        const long double withComma = TextToDecimal(comma, ',');
        ASSERT_EQ(std::memcmp(&withComma, &expected, 10), 0) << comma;
    }
}

TEST(TextToWhole, ReadsSigned32BitDecimalsOnly)
{
    EXPECT_EQ(TextToWhole("0"), 0);
    EXPECT_EQ(TextToWhole("-2147483648"), INT32_MIN);
    // Both ends of the 32-bit range are accepted, the upper one even with a leading space and a
    // plus.
    EXPECT_EQ(TextToWhole(" +2147483647"), INT32_MAX);
    // One past the maximum, a decimal point, trailing letters, a lone sign and a hex prefix are
    // all refused.
    for (const char* text : {"", "2147483648", "1.0", "12a", "-", "0x10"}) {
        try {
            TextToWhole(text);
            ADD_FAILURE() << text;
        } catch (const Error& e) {
            EXPECT_EQ(e.what(), "'" + std::string(text) + "' is not a valid integer value");
        }
    }
}

TEST(TaxFactor, IsRateOverHundredPlusOneInExtendedPrecision)
{
    EXPECT_EQ(TaxFactor(17.5L), 1.175);
    EXPECT_EQ(TaxFactor(0.0L), 1.0);
    // A comma-read rate of 8,25 must give the factor computed in extended precision and then
    // converted to double, not the value of a double literal.
    EXPECT_EQ(TaxFactor(TextToDecimal("8,25", ',')), static_cast<double>(8.25L / 100.0L + 1.0L));
}

}  // namespace
}  // namespace korvel
