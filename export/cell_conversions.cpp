#include "export/cell_conversions.h"

#include <charconv>
#include <cmath>
#include <optional>
#include <string>

#include "common/error.h"
#include "common/long_double_chars.h"
#include "common/trim.h"

namespace korvel {

namespace {

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

std::string_view SkipLeadingBlanks(std::string_view text)
{
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    return text;
}

// The number as from_chars reads it ("." as separator, no "+"), or empty when the
// text is not [sign] digits [separator digits] [E [sign] digits] with a digit
// before or after the separator.
std::string CanonicalDecimal(std::string_view text, char decimalSeparator)
{
    std::string canonical;
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        if (text[i] == '-')
            canonical += '-';
        ++i;
    }
    std::size_t digits = 0;
    for (; i < text.size() && IsDigit(text[i]); ++i, ++digits)
        canonical += text[i];
    if (i < text.size() && text[i] == decimalSeparator) {
        canonical += '.';
        for (++i; i < text.size() && IsDigit(text[i]); ++i, ++digits)
            canonical += text[i];
    }
    if (digits == 0)
        return {};
    if (i < text.size() && (text[i] == 'E' || text[i] == 'e')) {
        canonical += 'E';
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-'))
            canonical += text[i++];
        std::size_t exponentDigits = 0;
        for (; i < text.size() && IsDigit(text[i]); ++i, ++exponentDigits)
            canonical += text[i];
        if (exponentDigits == 0)
            return {};
    }
    return i == text.size() ? canonical : std::string();
}

// The plain form a grid cell nearly always has, [sign] digits [separator
// digits] with at most 18 digits in all, read without from_chars: the digits
// as a whole number and the power of ten of the decimals are both exact in
// extended precision, so their quotient is the one correctly rounded value
// that from_chars gives too. Empty for any other text.
std::optional<long double> PlainDecimal(std::string_view text, char decimalSeparator)
{
    constexpr std::size_t kMostDigits = 18;
    std::size_t i = 0;
    const bool negative = !text.empty() && text[0] == '-';
    if (!text.empty() && (text[0] == '-' || text[0] == '+'))
        ++i;
    std::uint64_t mantissa = 0;
    std::size_t digits = 0;
    std::size_t decimals = 0;
    bool separator = false;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (IsDigit(c)) {
            mantissa = mantissa * 10 + static_cast<std::uint64_t>(c - '0');
            ++digits;
            decimals += separator ? 1 : 0;
        } else if (c == decimalSeparator && !separator) {
            separator = true;
        } else {
            return std::nullopt;
        }
    }
    if (digits == 0 || digits > kMostDigits)
        return std::nullopt;
    long double power = 1;
    for (std::size_t k = 0; k < decimals; ++k)
        power *= 10;
    const long double value = static_cast<long double>(mantissa) / power;
    return negative ? -value : value;
}

}  // namespace

bool IsTrueText(std::string_view text)
{
    return !text.empty() && (text[0] == 'T' || text[0] == 'Y' || text[0] == 't' || text[0] == 'y');
}

long double TextToDecimal(std::string_view text, char decimalSeparator)
{
    if (const std::optional<long double> plain = PlainDecimal(TrimSpaces(text), decimalSeparator))
        return *plain;
    const std::string canonical = CanonicalDecimal(TrimSpaces(text), decimalSeparator);
    if (!canonical.empty()) {
        // from_chars reads the same text whatever locale the process runs in.
        long double value = 0;
        const char* end = canonical.data() + canonical.size();
        const auto [stop, error] = LongDoubleFromChars(canonical.data(), end, value);
        if (error == std::errc() && stop == end && std::isfinite(value))
            return value;
    }
    throw Error("'" + std::string(text) + "' is not a valid floating point value");
}

std::int32_t TextToWhole(std::string_view text)
{
    std::string_view digits = SkipLeadingBlanks(text);
    if (!digits.empty() && digits.front() == '+')
        digits.remove_prefix(1);
    std::int32_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size())
        throw Error("'" + std::string(text) + "' is not a valid integer value");
    return value;
}

double TaxFactor(long double ratePercent)
{
    return static_cast<double>(ratePercent / 100.0L + 1.0L);
}

}  // namespace korvel
