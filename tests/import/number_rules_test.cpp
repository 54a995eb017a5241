/*
 * Tests the import number rules. NormalizeDecimal should turn text with a chosen decimal separator
 * into two-decimal or exponent form. NormalizeShortDecimal is checked against
 * NormalizeDecimalFully, ReadDecimal should read into long double, and NormalizeWholeNumber should
 * read 32-bit decimal or hexadecimal integers. Decimal tables are written with '.' and rewritten
 * through WithSeparator, so each table runs under both '.' and ','. Rejected input is expected as
 * std::nullopt, while overflow must throw Error with a fixed message.
 */
#include "import/number_rules.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>

#include "common/error.h"

namespace korvel {
namespace {

// Cases are written with "." standing for the decimal separator; each one runs
// with "." and with ",".
std::string WithSeparator(std::string text, char decimalSeparator)
{
    // Every '.' is replaced in both input and expectation, so under ',' the case "12.345" →
    // "12.35" becomes "12,345" → "12,35".
    std::replace(text.begin(), text.end(), '.', decimalSeparator);
    return text;
}

// The short-path test picks from this array with below(2), so it must keep exactly two entries.
constexpr char kSeparators[] = {'.', ','};

struct DecimalCase {
    const char* text;
    const char* expected;
};

// Streaming the converted text makes a failure report the exact string and separator that broke.
void ExpectNormalizedWithBothSeparators(std::span<const DecimalCase> cases)
{
    for (char separator : kSeparators) {
        for (const DecimalCase& c : cases) {
            const std::string text = WithSeparator(c.text, separator);
            EXPECT_EQ(NormalizeDecimal(text, separator), WithSeparator(c.expected, separator)) << text;
        }
    }
}

TEST(NormalizeDecimal, RoundsHalfAwayFromZeroToTwoDecimals)
{
    // "0.005" → "0.01" and "-0.005" → "-0.01" show halves going away from zero; "-0.004" and "-0"
    // must lose their minus sign, and "9999999.995" carries into an eighth integer digit.
    const DecimalCase cases[] = {
        {"12.345", "12.35"},  {"19.99", "19.99"},     {"7", "7.00"},        {"0", "0.00"},
        {"0.125", "0.13"},    {"0.005", "0.01"},      {"0.00499", "0.00"},  {"0.0009", "0.00"},
        {"-1", "-1.00"},      {"-2.5", "-2.50"},      {"-0.005", "-0.01"},  {"-0.004", "0.00"},
        {"-0", "0.00"},       {"9999999.995", "10000000.00"},               {"4.999999999999999999995", "5.00"},
    };
    ExpectNormalizedWithBothSeparators(cases);
}

// The value is rounded to 40 significant bits first, so a decimal halfway
// between two cents goes to the side on which its binary form falls.
TEST(NormalizeDecimal, HalfwayCentsFollowTheFortyBitForm)
{
    // 1.005 and 2.675 round down because their 40-bit forms fall just below the half cent, while
    // 8.345 and 1.045 fall above it; the exact half 0.125 still goes up.
    const DecimalCase cases[] = {
        {"8.345", "8.35"}, {"1.005", "1.00"}, {"2.675", "2.67"}, {"1.045", "1.05"}, {"0.125", "0.13"},
    };
    ExpectNormalizedWithBothSeparators(cases);
}

TEST(NormalizeDecimal, KeepsAtMostEightSignificantDigits)
{
    // Up to eight significant digits print in fixed form with two decimals. From nine integer
    // digits on, the result switches to mantissa-E-exponent form with trailing zeros dropped:
    // 123456789 gives 1.2345679E8 and 1500000000 gives 1.5E9. 12345678.9 shows that the cents are
    // lost once the integer part fills all eight digits.
    const DecimalCase cases[] = {
        {"1234567.891", "1234567.90"},
        {"12345678.9", "12345679.00"},
        {"12345678.4", "12345678.00"},
        {"99999999.4", "99999999.00"},
        {"123456789", "1.2345679E8"},
        {"123456785", "1.2345679E8"},
        {"123456784", "1.2345678E8"},
        {"-123456789", "-1.2345679E8"},
        {"99999999.996", "1E8"},
        {"100000000", "1E8"},
        {"1500000000", "1.5E9"},
        {"1234567890123", "1.2345679E12"},
        {"1E38", "1E38"},
        {"1.7E38", "1.7E38"},
        // 40-bit values just below a halfway point of the eighth digit: the
        // first rounding to 18 digits lands on the halfway point, which then
        // rounds up.
        {"3682718149999999999541248", "3.6827182E24"},
        {"2438974149999999996075862605114114048", "2.4389742E36"},
    };
    ExpectNormalizedWithBothSeparators(cases);
}

TEST(NormalizeDecimal, AcceptsSpacesSignsExponentsAndBareSeparators)
{
    // Spaces on either side, an explicit sign, an empty side of the separator and a signed
    // exponent are all accepted. A lone separator reads as zero even with an exponent, and a tiny
    // exponent such as 1E-5000 underflows to "0.00" rather than failing.
    const DecimalCase cases[] = {
        {" 12.5 ", "12.50"},
        {"   +3", "3.00"},
        {"-7   ", "-7.00"},
        {".5", "0.50"},
        {"5.", "5.00"},
        {".", "0.00"},
        {"-.", "0.00"},
        {".e7", "0.00"},
        {"1.5E2", "150.00"},
        {"1.5e+2", "150.00"},
        {"125e-2", "1.25"},
        {"1E-5000", "0.00"},
        {"-1E-5000", "0.00"},
        {"00000000000000000000000012.345", "12.35"},
        {"0.12500000000000000000000001", "0.13"},
        {"1234.56789012345678901234567890", "1234.57"},
        {"0.000000000000000000000000000000000001E36", "1.00"},
    };
    ExpectNormalizedWithBothSeparators(cases);
}

TEST(NormalizeDecimal, FailsOnAnythingButADecimalNumber)
{
    // Tabs, inner spaces, doubled separators, prefixes, words, underscores and fractional
    // exponents are rejected. Exponents beyond the extended range, such as 1E5000, yield nullopt
    // here rather than the overflow error.
    const char* cases[] = {
        "",    "   ",  "abc", "+",    "-",     "E5",  "e",     "1e",   "1e+",    "1.2.3", "1..2", "12a",
        "--1", "- 1",  "1 2", "0x10", "$10",   "1E5.", "1.5E2.5", "1E 5", "inf",  "nan",  "1_000",
        "\t1", "1\t", "1E5000", "-1E5000", "1E99999999999999999999999",
    };
    for (char separator : kSeparators) {
        for (const char* c : cases) {
            const std::string text = WithSeparator(c, separator);
            EXPECT_EQ(NormalizeDecimal(text, separator), std::nullopt) << '"' << text << '"';
        }
    }
}

// Random decimals of the shapes a price list holds, and near them: the short
// path, wherever it answers, gives what the full rule gives.
TEST(NormalizeShortDecimal, AgreesWithTheFullRuleWhereverItAnswers)
{
    // A fixed seed makes the 400000 inputs identical on every run, so a reported failing text can
    // be reproduced.
    std::uint64_t state = 0x2545F4914F6CDD1Dull;
    // Each call advances the state by one xorshift step and returns a value in [0, n) taken from
    // its upper bits.
    auto below = [&state](int n) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return static_cast<int>((state >> 11) % static_cast<std::uint64_t>(n));
    };
    const char junk[] = {' ', '-', '+', 'e', 'E', '.', ',', 'x', '5', '0', '9'};
    int answered = 0;
    constexpr int kInputs = 400000;
    for (int i = 0; i < kInputs; ++i) {
        const char separator = kSeparators[below(2)];
        std::string text;
        // About one input in eight gets a sign, one in four gets zero to two leading zeros, and
        // one in four gets no separator at all.
        if (below(8) == 0)
            text += below(2) ? '+' : '-';
        text.append(static_cast<std::size_t>(below(4) == 0 ? below(3) : 0), '0');
        for (int digits = below(8); digits > 0; --digits)
            text += static_cast<char>('0' + below(10));
        if (below(4) != 0) {
            text += separator;
            // Digits that make halves and near-halves often.
            for (int digits = below(6); digits > 0; --digits)
                text += below(3) == 0 ? static_cast<char>('0' + below(10)) : "0459"[below(4)];
        }
        // One input in twenty gets a junk character inserted at a random position, the end
        // included, to check that the short path declines or agrees on malformed text.
        if (below(20) == 0)
            text.insert(static_cast<std::size_t>(below(static_cast<int>(text.size()) + 1)), 1, junk[below(11)]);
        // A returned length of zero means the short path declined, and such inputs are skipped
        // rather than compared.
        char shortForm[kShortDecimalLongest];
        const std::size_t length = NormalizeShortDecimal(text, separator, shortForm);
        if (length == 0)
            continue;
        ++answered;
        // ASSERT stops at the first disagreement, so the log shows a single offending text and its
        // separator.
        ASSERT_EQ(std::string(shortForm, length), NormalizeDecimalFully(text, separator)) << text << " with " << separator;
    }
    // The short path must carry most of the load, or it buys nothing.
    EXPECT_GT(answered, kInputs / 3);
}

TEST(NormalizeShortDecimal, LeavesHalfCentsExponentsSignsAndLongNumbersToTheFullRule)
{
    // Each of these must return zero. They cover half cents that need the 40-bit rule, exponents,
    // signs, surrounding spaces, long integer or fraction parts, empty or bare input, and a
    // foreign separator.
    for (const char* text : {"1.005", "0.125", "2.675", "8.345", "1.0050", "1E2", "-1.5", " 1.5", "1.5 ", "1234567",
                             "1.23456", ".", "", "+", "1,5", "0x10"}) {
        char shortForm[kShortDecimalLongest];
        EXPECT_EQ(NormalizeShortDecimal(text, '.', shortForm), 0u) << text;
    }
}

// Grouped thousands are never accepted, and the separator also appears inside exponent output, as
// "1,2345679E8" shows.
TEST(NormalizeDecimal, OnlyTheGivenSeparatorIsADecimalSeparator)
{
    EXPECT_EQ(NormalizeDecimal("1,50", '.'), std::nullopt);
    EXPECT_EQ(NormalizeDecimal("1,50", ','), "1,50");
    EXPECT_EQ(NormalizeDecimal("1.50", ','), std::nullopt);
    EXPECT_EQ(NormalizeDecimal("1.5E2", '.'), "150.00");
    EXPECT_EQ(NormalizeDecimal("1,000.00", '.'), std::nullopt);
    EXPECT_EQ(NormalizeDecimal("1.000,00", ','), std::nullopt);
    EXPECT_EQ(NormalizeDecimal("123456789", ','), "1,2345679E8");
}

// 2^127 after rounding to 40 bits cannot be held; a number beyond the extended
// range is no number at all.
TEST(NormalizeDecimal, OverflowIsAnErrorAndBeyondTheExtendedRangeAFailure)
{
    // Each of these must throw Error, not return nullopt. Anything that reaches 2^127 once rounded
    // to 40 bits counts as overflow, including the last entry, which is pushed up by double
    // rounding.
    const char* overflowing[] = {
        "1E39",
        "-1E39",
        "1E4932",
        "170141183460469231731687303715884105728",  // 2^127
        "1.7014118346046923E38",
        // Just below the 40-bit halfway point to 2^127: the extended form
        // already rounds onto that point, which then rounds up.
        "170141183460391860479231967448702910463",
    };
    for (const char* text : overflowing) {
        try {
            (void)NormalizeDecimal(text, '.');
            // Reaching this line means no exception was thrown.
            ADD_FAILURE() << text << " did not overflow";
        } catch (const Error& error) {
            EXPECT_STREQ(error.what(), "Floating point overflow") << text;
        }
    }
    // The greatest 40-bit value below 2^127, and a value that its extended form
    // keeps below the halfway point.
    EXPECT_EQ(NormalizeDecimal("170141183460314489226776631181521715200", '.'), "1.7014118E38");
    EXPECT_EQ(NormalizeDecimal("170141183460391860470008595411848134656", '.'), "1.7014118E38");
    EXPECT_EQ(NormalizeDecimal("1E5000", '.'), std::nullopt);
    EXPECT_EQ(NormalizeDecimal("1.18973149535723176508e+4932", '.'), std::nullopt);
}

TEST(ReadDecimal, ReadsTheSameSyntaxInExtendedPrecision)
{
    // The syntax matches NormalizeDecimal, but the value comes back without cent rounding, so
    // "1E39" is a value here rather than an overflow.
    for (char separator : kSeparators) {
        EXPECT_EQ(ReadDecimal(WithSeparator("1.5", separator), separator), 1.5L);
        EXPECT_EQ(ReadDecimal(WithSeparator(" -12.25 ", separator), separator), -12.25L);
        EXPECT_EQ(ReadDecimal(WithSeparator("1.2345679E8", separator), separator), 123456790.0L);
        EXPECT_EQ(ReadDecimal(WithSeparator("8.345", separator), separator), 8.345L);
        EXPECT_EQ(ReadDecimal(WithSeparator("0.1", separator), separator), 0.1L);
        EXPECT_EQ(ReadDecimal(WithSeparator("0.10000000000000000000000000", separator), separator), 0.1L);
        EXPECT_EQ(ReadDecimal(WithSeparator("1E39", separator), separator), 1E39L);
        EXPECT_EQ(ReadDecimal(WithSeparator(".", separator), separator), 0.0L);
        EXPECT_EQ(ReadDecimal(WithSeparator("abc", separator), separator), std::nullopt);
        EXPECT_EQ(ReadDecimal(WithSeparator("1E5000", separator), separator), std::nullopt);
    }
    // Rounded once, to nearest, whichever way the digits are read.
    EXPECT_EQ(ReadDecimal("1234567890123456789E-27", '.'), 1234567890123456789E-27L);
    EXPECT_EQ(ReadDecimal("9999999999999999999E27", '.'), 9999999999999999999E27L);
    EXPECT_EQ(ReadDecimal("12345678901234567891E-28", '.'), 12345678901234567891E-28L);
    EXPECT_EQ(ReadDecimal("1E-4000", '.'), 1E-4000L);
    EXPECT_EQ(ReadDecimal("1.18973149535723176502e+4932", '.'), 1.18973149535723176502e+4932L);

    // "-0.00" must parse and must not compare below zero.
    const std::optional<long double> negativeZero = ReadDecimal("-0.00", '.');
    ASSERT_TRUE(negativeZero);
    EXPECT_FALSE(*negativeZero < 0);
}

struct WholeCase {
    const char* text;
    std::int32_t value;
    const char* canonical;
};

TEST(NormalizeWholeNumber, ReadsDecimalAndHexadecimal)
{
    // Leading spaces, signs and leading zeros vanish from the canonical text. '$', "0x", "0X", 'x'
    // or 'X' mark hexadecimal, read as a 32-bit pattern, so $80000000 gives -2147483648 and
    // $FFFFFFFF gives -1.
    const WholeCase cases[] = {
        {"0", 0, "0"},
        {"6", 6, "6"},
        {"06", 6, "6"},
        {"007", 7, "7"},
        {"+5", 5, "5"},
        {"-3", -3, "-3"},
        {"-0", 0, "0"},
        {"   12", 12, "12"},
        {"  -12", -12, "-12"},
        {"2147483647", 2147483647, "2147483647"},
        {"-2147483648", -2147483647 - 1, "-2147483648"},
        {"00000000000000000000042", 42, "42"},
        {"$6", 6, "6"},
        {"0x6", 6, "6"},
        {"0X6", 6, "6"},
        {"x1f", 31, "31"},
        {"X1F", 31, "31"},
        {"$10", 16, "16"},
        {" $aB", 171, "171"},
        {"$7FFFFFFF", 2147483647, "2147483647"},
        {"$80000000", -2147483647 - 1, "-2147483648"},
        {"$FFFFFFFF", -1, "-1"},
        {"0xfffffffe", -2, "-2"},
        {"$0000000000A", 10, "10"},
    };
    for (const WholeCase& c : cases) {
        const std::optional<WholeNumber> number = NormalizeWholeNumber(c.text);
        ASSERT_TRUE(number) << '"' << c.text << '"';
        EXPECT_EQ(number->value, c.value) << c.text;
        EXPECT_EQ(number->text, c.canonical) << c.text;
    }
}

TEST(NormalizeWholeNumber, FailsOnAnythingElse)
{
    // Trailing spaces, tabs, fractions, exponents and values outside 32 bits are rejected. So are
    // a sign combined with a hex prefix and a prefix with no hex digits.
    const char* cases[] = {
        "",          "   ",          "12 ",      "\t12",   "1 2",  "2147483648", "-2147483649",
        "99999999999999999999",      "$100000000", "0x1FFFFFFFF", "2.5", "1.",  "1,0",
        "1e3",       "A",            "+",        "-",      "- 5",  "+-5",  "$",  "0x",  "x",
        "-$5",       "+$5",          "$-5",      "-0x5",   "$G",   "0x 5", "$5 ", "0b101", "0x5h",
    };
    for (const char* c : cases)
        EXPECT_FALSE(NormalizeWholeNumber(c)) << '"' << c << '"';
}

}  // namespace
}  // namespace korvel
