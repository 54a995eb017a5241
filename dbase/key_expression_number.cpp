/*
 * Converts between dBASE number text and DecimalNumber and orders two such numbers, working on
 * digit strings rather than doubles. ParseDecimal normalizes text into significant digits plus an
 * exponent. FormatDecimal renders that form through RoundedMagnitude, which cuts the digit string
 * at the wanted place and carries with IncrementDigits. CompareDecimals relies on the normalized
 * form, with no leading or trailing zeros, so the exponent and then the digit-string order decide
 * magnitude.
 */
#include "dbase/key_expression_number.h"

#include <algorithm>

namespace korvel::dbase {
namespace {

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Largest exponent magnitude read from text; far beyond any dBASE number, and it
// keeps the arithmetic on `exponent` from overflowing on hostile input.
constexpr int kExponentLimit = 1000;

// Adds one to a string of decimal digits, growing it on a carry out of the top.
void IncrementDigits(std::string& digits)
{
    // Carries from the right: "129" becomes "130", and "999" runs off the top and becomes "1000".
    for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
        if (*it != '9') {
            ++*it;
            return;
        }
        *it = '0';
    }
    digits.insert(digits.begin(), '1');
}

// |number| rounded to `decimals` places, as "integer.fraction" (no point for 0 decimals).
std::string RoundedMagnitude(const DecimalNumber& number, int decimals)
{
    // The rounded value is an integer of `scaled` digits: 0.<digits> x 10^(exponent+decimals).
    const int integerDigits = number.exponent + decimals;
    std::string scaled;
    bool roundUp = false;
    // Keeps the first integerDigits digits, padding with zeros, and rounds half up on the next
    // digit. For 9.96 ("996", exponent 1) at 1 decimal it keeps "99", sees '6', carries to "100"
    // and ends as "10.0". A negative count leaves scaled empty, so the value rounds to 0.
    if (integerDigits >= 0) {
        const auto kept = static_cast<std::size_t>(integerDigits);
        scaled = number.digits.substr(0, std::min(kept, number.digits.size()));
        scaled.append(kept - scaled.size(), '0');
        roundUp = kept < number.digits.size() && number.digits[kept] >= '5';
    }
    if (roundUp)
        IncrementDigits(scaled);
    const auto fractionDigits = static_cast<std::size_t>(decimals);
    // Pads with leading zeros to one more digit than the fraction, so at least one integer digit
    // precedes the point: "5" at 2 decimals becomes "005" and then "0.05".
    if (scaled.size() <= fractionDigits)
        scaled.insert(scaled.begin(), fractionDigits + 1 - scaled.size(), '0');
    if (decimals > 0)
        scaled.insert(scaled.end() - decimals, '.');
    return scaled;
}

}  // namespace

// Collects integer and fraction digits in one string, sets the exponent to the count of integer
// digits, then strips zeros. "  -012.50" gives digits "01250" and exponent 3; after trimming it is
// "125" with exponent 2, that is -12.5.
DecimalNumber ParseDecimal(std::string_view text)
{
    std::size_t pos = 0;
    while (pos < text.size() && text[pos] == ' ')
        ++pos;
    DecimalNumber number;
    if (pos < text.size() && (text[pos] == '-' || text[pos] == '+')) {
        number.negative = text[pos] == '-';
        ++pos;
    }
    std::string digits;
    int integerDigits = 0;
    while (pos < text.size() && IsDigit(text[pos])) {
        digits += text[pos++];
        ++integerDigits;
    }
    if (pos < text.size() && text[pos] == '.') {
        ++pos;
        while (pos < text.size() && IsDigit(text[pos]))
            digits += text[pos++];
    }
    int exponent = integerDigits;
    // An exponent is read only after at least one mantissa digit and when a character follows the
    // E; an E with no digits after it, as in "1E+", leaves the value unchanged.
    if (!digits.empty() && pos + 1 < text.size() && (text[pos] == 'E' || text[pos] == 'e')) {
        std::size_t e = pos + 1;
        const bool negativeExponent = text[e] == '-';
        if (text[e] == '-' || text[e] == '+')
            ++e;
        int value = 0;
        bool any = false;
        while (e < text.size() && IsDigit(text[e])) {
            // The clamp keeps value at most 1000 before each multiply, so value*10 plus a digit
            // stays far inside int.
            value = std::min(value * 10 + (text[e++] - '0'), kExponentLimit);
            any = true;
        }
        if (any)
            exponent += negativeExponent ? -value : value;
    }
    // All-zero or absent digits return a default DecimalNumber, dropping any '-' so that -0 and 0
    // compare equal.
    const std::size_t first = digits.find_first_not_of('0');
    if (first == std::string::npos)
        return {};  // zero, whatever its sign
    const std::size_t last = digits.find_last_not_of('0');
    number.digits = digits.substr(first, last - first + 1);
    number.exponent = exponent - static_cast<int>(first);
    return number;
}

std::string FormatDecimal(const DecimalNumber& number, int width, int decimals)
{
    width = std::max(width, 0);
    // Tries the asked decimals, then one fewer each round until the text fits. For 1234.5 in width
    // 6 with 2 decimals, "1234.50" has 7 characters, so 1 decimal ("1234.5") is used; in width 3
    // even "1235" does not fit and "***" results.
    for (int shown = std::max(decimals, 0); shown >= 0; --shown) {
        std::string text = RoundedMagnitude(number, shown);
        // A value that rounds to all zeros gets no sign, so -0.004 at 2 decimals shows as "0.00".
        const bool allZero = text.find_first_not_of("0.") == std::string::npos;
        if (number.negative && !allZero)
            text.insert(text.begin(), '-');
        if (static_cast<int>(text.size()) <= width)
            return std::string(static_cast<std::size_t>(width) - text.size(), ' ') + text;
    }
    return std::string(static_cast<std::size_t>(width), '*');
}

int CompareDecimals(const DecimalNumber& a, const DecimalNumber& b)
{
    const int signA = a.IsZero() ? 0 : (a.negative ? -1 : 1);
    const int signB = b.IsZero() ? 0 : (b.negative ? -1 : 1);
    if (signA != signB)
        return signA < signB ? -1 : 1;
    if (signA == 0)
        return 0;
    int magnitude = 0;
    // Normalized digits let the exponent decide first; with equal exponents plain string order
    // works because a shorter prefix is the smaller value, as "12" (0.12) before "125" (0.125).
    if (a.exponent != b.exponent)
        magnitude = a.exponent < b.exponent ? -1 : 1;
    else
        magnitude = a.digits.compare(b.digits) < 0 ? -1 : (a.digits == b.digits ? 0 : 1);
    return signA < 0 ? -magnitude : magnitude;
}

}  // namespace korvel::dbase
