#include "import/number_rules.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <limits>
#include <system_error>

#include "common/error.h"
#include "common/long_double_chars.h"

namespace korvel {
namespace {

// Decimal values are formed in the 80-bit extended format; the fast path and
// the 40-bit rounding below rely on its 64-bit significand.
static_assert(std::numeric_limits<long double>::digits == 64 &&
                  std::numeric_limits<long double>::max_exponent == 16384,
              "long double must be the x86 extended format with a 64-bit significand");

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

std::string_view TakeDigits(std::string_view text, std::size_t& pos)
{
    const std::size_t start = pos;
    while (pos < text.size() && IsDigit(text[pos]))
        ++pos;
    return text.substr(start, pos - start);
}

void SkipSpaces(std::string_view text, std::size_t& pos)
{
    while (pos < text.size() && text[pos] == ' ')
        ++pos;
}

// A decimal text taken apart, as views into the text.
struct DecimalParts {
    bool negative = false;
    std::string_view integerDigits;
    std::string_view fractionDigits;
    std::int64_t exponent = 0;  // saturated far beyond any extended value
};

constexpr std::int64_t kExponentLimit = 1'000'000'000'000;

// Spaces, sign, digits around at most one separator (at least one digit or the
// separator), an optional exponent with at least one digit, spaces.
std::optional<DecimalParts> SplitDecimal(std::string_view text, char decimalSeparator)
{
    DecimalParts parts;
    std::size_t pos = 0;
    SkipSpaces(text, pos);
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-'))
        parts.negative = text[pos++] == '-';
    parts.integerDigits = TakeDigits(text, pos);
    bool hasSeparator = false;
    if (pos < text.size() && text[pos] == decimalSeparator) {
        hasSeparator = true;
        ++pos;
        parts.fractionDigits = TakeDigits(text, pos);
    }
    if (!hasSeparator && parts.integerDigits.empty())
        return std::nullopt;
    if (pos < text.size() && (text[pos] == 'E' || text[pos] == 'e')) {
        ++pos;
        bool exponentNegative = false;
        if (pos < text.size() && (text[pos] == '+' || text[pos] == '-'))
            exponentNegative = text[pos++] == '-';
        const std::string_view exponentDigits = TakeDigits(text, pos);
        if (exponentDigits.empty())
            return std::nullopt;
        for (char c : exponentDigits)
            parts.exponent = std::min(parts.exponent * 10 + (c - '0'), kExponentLimit);
        if (exponentNegative)
            parts.exponent = -parts.exponent;
    }
    SkipSpaces(text, pos);
    if (pos != text.size())
        return std::nullopt;
    return parts;
}

// 10^n for n = 0..27, each exact in the extended format (5^27 < 2^64).
constexpr int kExactPowerLimit = 27;
constexpr std::array<long double, kExactPowerLimit + 1> kExactPowersOfTen = [] {
    std::array<long double, kExactPowerLimit + 1> powers{};
    long double power = 1;
    for (long double& p : powers) {
        p = power;
        power *= 10;
    }
    return powers;
}();

// The place (power of ten) of the leading nonzero digit; the digits are not
// all zero.
std::int64_t LeadingPlace(const DecimalParts& parts)
{
    const std::size_t integerLead = parts.integerDigits.find_first_not_of('0');
    if (integerLead != std::string_view::npos)
        return static_cast<std::int64_t>(parts.integerDigits.size() - integerLead) - 1;
    return -1 - static_cast<std::int64_t>(parts.fractionDigits.find_first_not_of('0'));
}

// Correctly rounded extended value of the digits, without the sign; empty when
// the magnitude is beyond the extended range. A magnitude below the smallest
// normal extended value may read as zero.
std::optional<long double> ExtendedMagnitude(const DecimalParts& parts)
{
    // Up to 19 significant digits are exact in a 64-bit integer.
    constexpr int kSignificandDigitLimit = 19;
    std::uint64_t significand = 0;
    int significantDigits = 0;
    for (std::string_view digits : {parts.integerDigits, parts.fractionDigits}) {
        for (char c : digits) {
            if (significand != 0 || c != '0')
                ++significantDigits;
            if (significantDigits > kSignificandDigitLimit)
                break;
            significand = significand * 10 + static_cast<std::uint64_t>(c - '0');
        }
    }
    if (significantDigits == 0)
        return 0.0L;

    // One correctly rounded operation on two exact operands.
    const std::int64_t power = parts.exponent - static_cast<std::int64_t>(parts.fractionDigits.size());
    if (significantDigits <= kSignificandDigitLimit && power >= -kExactPowerLimit && power <= kExactPowerLimit) {
        const auto exact = static_cast<long double>(significand);
        return power >= 0 ? exact * kExactPowersOfTen[power] : exact / kExactPowersOfTen[-power];
    }

    // Everything else goes through the library's locale-independent conversion.
    std::string canonical;
    canonical.reserve(parts.integerDigits.size() + parts.fractionDigits.size() + 24);
    canonical += '0';
    canonical += parts.integerDigits;
    canonical += '.';
    canonical += parts.fractionDigits;
    canonical += 'e';
    canonical += std::to_string(parts.exponent);
    long double value = 0;
    const auto [end, error] = LongDoubleFromChars(canonical.data(), canonical.data() + canonical.size(), value);
    if (error == std::errc::result_out_of_range)
        return LeadingPlace(parts) + parts.exponent > 0 ? std::nullopt : std::optional<long double>(0.0L);
    if (error != std::errc() || end != canonical.data() + canonical.size())
        return std::nullopt;
    return value;
}

// A value rounded to 40 significant bits: significand * 2^exponent, the
// significand 0 or in [2^39, 2^40).
struct Binary40 {
    std::uint64_t significand = 0;
    int exponent = 0;
};

// Keeps the 40 leading bits and adds one in the last when the first dropped
// bit is set, so halfway cases go away from zero. The extended format stores
// its 64-bit significand with the leading bit, then 15 bits of exponent (bias
// 16383) and the sign.
Binary40 RoundTo40Bits(long double magnitude)
{
    std::uint64_t bits64 = 0;
    std::uint16_t signAndExponent = 0;
    std::memcpy(&bits64, &magnitude, sizeof bits64);
    std::memcpy(&signAndExponent, reinterpret_cast<const char*>(&magnitude) + sizeof bits64, sizeof signAndExponent);
    const int biasedExponent = signAndExponent & 0x7FFF;
    if (biasedExponent == 0)
        return {};  // zero, or far too small to matter
    Binary40 rounded{(bits64 >> 24) + ((bits64 >> 23) & 1), biasedExponent - 16383 - 39};
    if (rounded.significand == std::uint64_t{1} << 40) {
        rounded.significand >>= 1;
        ++rounded.exponent;
    }
    return rounded;
}

// 2^127 and above cannot be held: 2^39 * 2^88.
constexpr int kOverflowExponent = 88;
// Below 2^-12 (about 0.00024) a value is far below half a cent and becomes zero.
constexpr int kNegligibleExponent = -52;

// The leading significant decimal digits of a value: 0.d1d2... * 10^order.
struct DecimalDigits {
    char digits[40];  // a value below 2^127 has at most 39 digits
    int count = 0;
    int order = 0;
    bool nonzeroFollows = false;  // a nonzero digit follows those kept
};

// Enough digits to round to 18 of them.
constexpr int kDigitsRead = 19;

constexpr std::uint32_t kLimbBase = 1'000'000'000;

// Digits of significand * 2^exponent for exponent >= 0: a whole number below
// 2^127, multiplied out in base 10^9 limbs.
void ReadWholeDigits(Binary40 value, DecimalDigits& result)
{
    std::uint32_t limbs[5];  // least significant first; 2^127 < 10^45
    int used = 0;
    for (std::uint64_t rest = value.significand; rest != 0; rest /= kLimbBase)
        limbs[used++] = static_cast<std::uint32_t>(rest % kLimbBase);
    for (int left = value.exponent; left > 0; left -= 31) {
        const std::uint32_t factor = std::uint32_t{1} << std::min(left, 31);
        std::uint64_t carry = 0;
        for (int i = 0; i < used; ++i) {
            const std::uint64_t product = std::uint64_t{limbs[i]} * factor + carry;
            limbs[i] = static_cast<std::uint32_t>(product % kLimbBase);
            carry = product / kLimbBase;
        }
        for (; carry != 0; carry /= kLimbBase)
            limbs[used++] = static_cast<std::uint32_t>(carry % kLimbBase);
    }
    char* out = std::to_chars(result.digits, result.digits + 10, limbs[used - 1]).ptr;
    for (int i = used - 2; i >= 0; --i) {
        std::uint32_t limb = limbs[i];
        for (int d = 8; d >= 0; --d, limb /= 10)
            out[d] = static_cast<char>('0' + limb % 10);
        out += 9;
    }
    result.count = static_cast<int>(out - result.digits);
    result.order = result.count;
    if (result.count > kDigitsRead) {
        result.nonzeroFollows = std::any_of(result.digits + kDigitsRead, out, [](char c) { return c != '0'; });
        result.count = kDigitsRead;
    }
}

// Digits of significand * 2^exponent for exponent from kNegligibleExponent + 1
// to -1: the whole part (below 2^40) and then the binary fraction multiplied
// out by ten, digit by digit, which stays below 2^55.
void ReadFractionalDigits(Binary40 value, DecimalDigits& result)
{
    const int fractionBits = -value.exponent;
    const std::uint64_t fractionMask = (std::uint64_t{1} << fractionBits) - 1;
    const std::uint64_t whole = value.significand >> fractionBits;
    std::uint64_t fraction = value.significand & fractionMask;
    if (whole != 0) {
        result.count = static_cast<int>(std::to_chars(result.digits, result.digits + 20, whole).ptr - result.digits);
        result.order = result.count;
    }
    while (result.count < kDigitsRead && fraction != 0) {
        fraction *= 10;
        const auto digit = static_cast<char>('0' + (fraction >> fractionBits));
        fraction &= fractionMask;
        if (result.count == 0 && digit == '0')
            --result.order;
        else
            result.digits[result.count++] = digit;
    }
    result.nonzeroFollows = fraction != 0;
}

// Adds one in the last of the digits kept, carrying; a carry out of the first
// digit leaves "1" one order higher.
void AddOneInLastPlace(DecimalDigits& value)
{
    int i = value.count - 1;
    while (i >= 0 && value.digits[i] == '9')
        --i;
    if (i < 0) {
        value.digits[0] = '1';
        value.count = 1;
        ++value.order;
        return;
    }
    ++value.digits[i];
    value.count = i + 1;
}

// To 18 significant digits, to nearest (halfway to even).
void RoundToEighteenDigits(DecimalDigits& value)
{
    constexpr int kKeep = 18;
    if (value.count <= kKeep)
        return;
    const char first = value.digits[kKeep];
    const bool lastIsOdd = (value.digits[kKeep - 1] - '0') % 2 == 1;
    const bool up = first > '5' || (first == '5' && (value.nonzeroFollows || lastIsOdd));
    value.count = kKeep;
    if (up)
        AddOneInLastPlace(value);
}

// Two decimals, at most 8 significant digits; the first dropped digit
// decides (5 or more rounds up). No digit left means zero.
void RoundToCents(DecimalDigits& value)
{
    const int keep = std::min(8, value.order + 2);
    if (keep < 0) {
        value.count = 0;
    } else if (value.count > keep) {
        const bool up = value.digits[keep] >= '5';
        value.count = keep;
        if (up)
            AddOneInLastPlace(value);
    }
    while (value.count > 0 && value.digits[value.count - 1] == '0')
        --value.count;
}

// The rounded digits of a 40-bit value; no digits for zero.
DecimalDigits RoundedDigits(Binary40 value)
{
    DecimalDigits digits;
    if (value.significand == 0 || value.exponent <= kNegligibleExponent)
        return digits;
    if (value.exponent >= 0)
        ReadWholeDigits(value, digits);
    else
        ReadFractionalDigits(value, digits);
    RoundToEighteenDigits(digits);
    RoundToCents(digits);
    return digits;
}

std::string WriteDecimal(bool negative, const DecimalDigits& value, char decimalSeparator)
{
    if (value.count == 0)  // a negative value that rounds to zero loses its sign
        return {'0', decimalSeparator, '0', '0'};
    char text[24];
    char* out = text;
    if (negative)
        *out++ = '-';
    if (value.order <= 8) {
        const auto digitAt = [&value](int i) { return i >= 0 && i < value.count ? value.digits[i] : '0'; };
        if (value.order <= 0)
            *out++ = '0';
        for (int i = 0; i < value.order; ++i)
            *out++ = digitAt(i);
        *out++ = decimalSeparator;
        *out++ = digitAt(value.order);
        *out++ = digitAt(value.order + 1);
    } else {
        *out++ = value.digits[0];
        if (value.count > 1) {
            *out++ = decimalSeparator;
            out = std::copy(value.digits + 1, value.digits + value.count, out);
        }
        *out++ = 'E';
        out = std::to_chars(out, text + sizeof text, value.order - 1).ptr;
    }
    return std::string(text, out);
}

// The whole text as one number in the given base, or empty.
template <typename Number>
std::optional<Number> ReadWhole(std::string_view text, int base)
{
    Number value = 0;
    const char* last = text.data() + text.size();
    const auto [end, error] = std::from_chars(text.data(), last, value, base);
    if (error != std::errc() || end != last)
        return std::nullopt;
    return value;
}

// Hexadecimal digits of either case, without prefix or sign: the 32-bit
// pattern, read as signed.
std::optional<std::int32_t> ReadHexadecimal(std::string_view digits)
{
    const std::optional<std::uint32_t> pattern = ReadWhole<std::uint32_t>(digits, 16);
    if (!pattern)
        return std::nullopt;
    return static_cast<std::int32_t>(*pattern);
}

// An optional sign and decimal digits within the signed 32-bit range.
std::optional<std::int32_t> ReadSignedDecimal(std::string_view text)
{
    if (text.starts_with('+')) {
        text.remove_prefix(1);
        if (text.starts_with('-'))
            return std::nullopt;
    }
    return ReadWhole<std::int32_t>(text, 10);
}

struct SignedMagnitude {
    bool negative = false;
    long double magnitude = 0;
};

std::optional<SignedMagnitude> ReadExtended(std::string_view text, char decimalSeparator)
{
    const std::optional<DecimalParts> parts = SplitDecimal(text, decimalSeparator);
    if (!parts)
        return std::nullopt;
    const std::optional<long double> magnitude = ExtendedMagnitude(*parts);
    if (!magnitude)
        return std::nullopt;
    return SignedMagnitude{parts->negative, *magnitude};
}

}  // namespace

std::optional<long double> ReadDecimal(std::string_view text, char decimalSeparator)
{
    const std::optional<SignedMagnitude> value = ReadExtended(text, decimalSeparator);
    if (!value)
        return std::nullopt;
    return value->negative ? -value->magnitude : value->magnitude;
}

std::size_t NormalizeShortDecimal(std::string_view text, char decimalSeparator, char* out)
{
    constexpr int kIntegerDigitLimit = 6;   // below 10^6, so never more than 8 significant digits
    constexpr int kFractionDigitLimit = 4;  // two for the cents, two that round them
    std::size_t pos = 0;
    if (pos < text.size() && text[pos] == '+')
        ++pos;
    const std::size_t digitsStart = pos;
    while (pos < text.size() && text[pos] == '0')
        ++pos;
    std::uint32_t integer = 0;
    int integerDigits = 0;
    for (; pos < text.size() && IsDigit(text[pos]); ++pos) {
        if (++integerDigits > kIntegerDigitLimit)
            return 0;
        integer = integer * 10 + static_cast<std::uint32_t>(text[pos] - '0');
    }
    bool anyDigit = pos > digitsStart;
    std::uint32_t fraction = 0;  // the four decimals, missing ones as zeros
    if (pos < text.size() && text[pos] == decimalSeparator) {
        ++pos;
        int fractionDigits = 0;
        for (; pos < text.size() && IsDigit(text[pos]); ++pos) {
            if (++fractionDigits > kFractionDigitLimit)
                return 0;
            fraction = fraction * 10 + static_cast<std::uint32_t>(text[pos] - '0');
            anyDigit = true;
        }
        for (int i = fractionDigits; i < kFractionDigitLimit; ++i)
            fraction *= 10;
    }
    if (pos != text.size() || !anyDigit)
        return 0;
    const std::uint32_t roundingDigits = fraction % 100;
    if (roundingDigits == 50)
        return 0;  // half a cent: the 40-bit form decides
    const std::uint32_t cents = integer * 100 + fraction / 100 + (roundingDigits > 50 ? 1 : 0);

    char* p = std::to_chars(out, out + kShortDecimalLongest, cents / 100).ptr;
    *p++ = decimalSeparator;
    *p++ = static_cast<char>('0' + cents % 100 / 10);
    *p++ = static_cast<char>('0' + cents % 10);
    return static_cast<std::size_t>(p - out);
}

std::optional<std::string> NormalizeDecimal(std::string_view text, char decimalSeparator)
{
    char shortForm[kShortDecimalLongest];
    if (const std::size_t length = NormalizeShortDecimal(text, decimalSeparator, shortForm))
        return std::string(shortForm, length);
    return NormalizeDecimalFully(text, decimalSeparator);
}

std::optional<std::string> NormalizeDecimalFully(std::string_view text, char decimalSeparator)
{
    const std::optional<SignedMagnitude> value = ReadExtended(text, decimalSeparator);
    if (!value)
        return std::nullopt;
    const Binary40 rounded = RoundTo40Bits(value->magnitude);
    if (rounded.significand != 0 && rounded.exponent >= kOverflowExponent)
        throw Error("Floating point overflow");
    return WriteDecimal(value->negative, RoundedDigits(rounded), decimalSeparator);
}

std::optional<WholeNumber> NormalizeWholeNumber(std::string_view text)
{
    // The common case first: up to nine plain digits without a leading zero are
    // their own canonical text.
    if (!text.empty() && text.size() <= 9 && (text[0] != '0' || text.size() == 1) &&
        std::all_of(text.begin(), text.end(), IsDigit)) {
        WholeNumber number;
        for (char c : text)
            number.value = number.value * 10 + (c - '0');
        number.text = text;
        return number;
    }
    std::size_t pos = 0;
    SkipSpaces(text, pos);
    text.remove_prefix(pos);
    std::optional<std::int32_t> value;
    if (text.starts_with('$') || text.starts_with('x') || text.starts_with('X'))
        value = ReadHexadecimal(text.substr(1));
    else if (text.starts_with("0x") || text.starts_with("0X"))
        value = ReadHexadecimal(text.substr(2));
    else
        value = ReadSignedDecimal(text);
    if (!value)
        return std::nullopt;
    WholeNumber number;
    number.value = *value;
    char buffer[16];
    char* end = std::to_chars(buffer, buffer + sizeof buffer, number.value).ptr;
    number.text.assign(buffer, end);
    return number;
}

}  // namespace korvel
