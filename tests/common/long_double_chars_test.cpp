/*
 * Tests that LongDoubleFromChars parses straight to the nearest long double, not by way of double.
 * It must refuse the same forms std::from_chars refuses, report where the number stops, and leave
 * the output alone when it fails.
 */
#include "common/long_double_chars.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace korvel {
namespace {

// Texts whose nearest long double differs from their nearest double: a
// reader that goes through double gets every one of them wrong.
struct Exact {
    const char* text;
    long double value;
};

// "0123456.789" shows that leading zeros are accepted. "1e-4930" lies far below the range of
// double.
const Exact kExact[] = {
    {"0.1", 0.1L},         {"17.555", 17.555L},       {"1.1756", 1.1756L},
    {"-12.5e-3", -12.5e-3L}, {"0123456.789", 123456.789L}, {"1e-4930", 1e-4930L},
};

TEST(LongDoubleFromChars, ReadsTheNearestLongDoubleNotTheNearestDouble)
{
    for (const Exact& exact : kExact) {
        SCOPED_TRACE(exact.text);
        long double value = 0;
        const char* end = exact.text + std::strlen(exact.text);
        const auto [stop, error] = LongDoubleFromChars(exact.text, end, value);
        EXPECT_EQ(error, std::errc());
        EXPECT_EQ(stop, end);
        EXPECT_EQ(value, exact.value);
    }
    // Shows that 0.1 read as a long double differs from 0.1 read as a double and widened, so the
    // checks above can tell the two readers apart.
    EXPECT_NE(0.1L, static_cast<long double>(0.1));  // the table above tells the two apart
}

struct Refused {
    std::string text;
    std::errc error;
};

TEST(LongDoubleFromChars, RefusesWhatFromCharsRefusesAndLeavesTheValue)
{
    // Like from_chars, the reader refuses a leading plus, a leading space and a lone dot. An
    // exponent too large for long double gives result_out_of_range, not infinity.
    const Refused refused[] = {
        {"", std::errc::invalid_argument},       {"+1", std::errc::invalid_argument},
        {" 1", std::errc::invalid_argument},     {"x1", std::errc::invalid_argument},
        {".", std::errc::invalid_argument},      {"1e99999", std::errc::result_out_of_range},
    };
    for (const Refused& text : refused) {
        SCOPED_TRACE(text.text);
        long double value = 7;
        const auto [stop, error] = LongDoubleFromChars(text.text.data(), text.text.data() + text.text.size(), value);
        EXPECT_EQ(error, text.error);
        // On every refusal the output keeps its earlier value of 7.
        EXPECT_EQ(value, 7);
    }
}

TEST(LongDoubleFromChars, StopsWhereTheNumberEnds)
{
    const std::string text = "2.5e1x";
    long double value = 0;
    const auto [stop, error] = LongDoubleFromChars(text.data(), text.data() + text.size(), value);
    EXPECT_EQ(error, std::errc());
    // Parsing stops at the 'x', five bytes in, and 2.5e1 gives 25.
    EXPECT_EQ(stop, text.data() + 5);
    EXPECT_EQ(value, 25.0L);
}

}  // namespace
}  // namespace korvel
