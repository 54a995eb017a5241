#include "import/number_rules.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

#include "common/error.h"

namespace korvel {
namespace {

// Decimal values are formed in the 80-bit extended format; the fast path and
// the 40-bit rounding below rely on its 64-bit significand.
static_assert(std::numeric_limits<long double>::digits == 64,
              "long double must be the extended format with a 64-bit significand");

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

// Correctly rounded extended value of the digits, without the sign; empty when
// the magnitude is beyond the extended range. A magnitude below the smallest
// extended value reads as zero.
std::optional<long double> ExtendedMagnitude(const DecimalParts& parts)
{
    // Gather the significant digits up to the last nonzero one into a 64-bit
    // integer while they are at most 19. Place of digit i: integerDigits.size() - 1 - i.
    const auto integerCount = static_cast<std::int64_t>(parts.integerDigits.size());
    std::uint64_t significand = 0;
    int significandDigits = 0;
    int pendingZeros = 0;
    bool tooManyDigits = false;
    std::int64_t firstPlace = 0;
    std::int64_t lastPlace = 0;
    std::int64_t index = 0;
    for (std::string_view digits : {parts.integerDigits, parts.fractionDigits}) {
        for (char c : digits) {
            const std::int64_t place = integerCount - 1 - index++;
            if (c == '0') {
                pendingZeros += significandDigits > 0;
                continue;
            }
            if (significandDigits == 0)
                firstPlace = place;
            if (significandDigits + pendingZeros + 1 > 19) {
                tooManyDigits = true;
                break;
            }
            significandDigits += pendingZeros + 1;
            for (; pendingZeros > 0; --pendingZeros)
                significand *= 10;
            significand = significand * 10 + static_cast<std::uint64_t>(c - '0');
            lastPlace = place;
        }
        if (tooManyDigits)
            break;
    }
    if (significandDigits == 0 && !tooManyDigits)
        return 0.0L;

    // One correctly rounded operation on two exact operands.
    const std::int64_t power = lastPlace + parts.exponent;
    if (!tooManyDigits && power >= -kExactPowerLimit && power <= kExactPowerLimit) {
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
    const auto [end, error] = std::from_chars(canonical.data(), canonical.data() + canonical.size(), value);
    if (error == std::errc::result_out_of_range)
        return firstPlace + parts.exponent > 0 ? std::nullopt : std::optional<long double>(0.0L);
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
// bit is set, so halfway cases go away from zero.
Binary40 RoundTo40Bits(long double magnitude)
{
    if (magnitude == 0)
        return {};
    int exponent = 0;
    const long double fraction = std::frexp(magnitude, &exponent);  // [0.5, 1)
    const auto bits64 = static_cast<std::uint64_t>(std::ldexp(fraction, 64));
    Binary40 rounded{(bits64 >> 24) + ((bits64 >> 23) & 1), exponent - 40};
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

// Decimal digits without leading zeros: the value is 0.d1d2... * 10^order.
struct DecimalDigits {
    std::array<char, 64> digits{};
    int count = 0;
    int order = 0;
};

constexpr std::uint32_t kLimbBase = 1'000'000'000;
using Limbs = std::array<std::uint32_t, 8>;  // base 10^9, least significant first

void MultiplyLimbs(Limbs& limbs, int& used, std::uint32_t factor)
{
    std::uint64_t carry = 0;
    for (int i = 0; i < used; ++i) {
        const std::uint64_t product = std::uint64_t{limbs[i]} * factor + carry;
        limbs[i] = static_cast<std::uint32_t>(product % kLimbBase);
        carry = product / kLimbBase;
    }
    for (; carry != 0; carry /= kLimbBase)
        limbs[used++] = static_cast<std::uint32_t>(carry % kLimbBase);
}

// All decimal digits of significand * 2^exponent, exactly; exponent at least
// kNegligibleExponent + 1, so the number has at most 48 digits.
DecimalDigits ExactDigits(Binary40 value)
{
    Limbs limbs{};
    int used = 0;
    for (std::uint64_t rest = value.significand; rest != 0; rest /= kLimbBase)
        limbs[used++] = static_cast<std::uint32_t>(rest % kLimbBase);
    int shift = 0;  // the big number times 10^shift is the value
    if (value.exponent >= 0) {
        for (int left = value.exponent; left > 0; left -= 31)
            MultiplyLimbs(limbs, used, std::uint32_t{1} << std::min(left, 31));
    } else {
        // m / 2^n = m * 5^n / 10^n
        constexpr std::uint32_t kFivePowers[] = {1,       5,        25,        125,        625,
                                                 3125,    15625,    78125,     390625,     1953125,
                                                 9765625, 48828125, 244140625, 1220703125};
        for (int left = -value.exponent; left > 0; left -= 13)
            MultiplyLimbs(limbs, used, kFivePowers[std::min(left, 13)]);
        shift = value.exponent;
    }
    DecimalDigits result;
    char* out = result.digits.data();
    out = std::to_chars(out, out + 10, limbs[used - 1]).ptr;
    for (int i = used - 2; i >= 0; --i) {
        char limbText[9];
        std::uint32_t limb = limbs[i];
        for (int d = 8; d >= 0; --d, limb /= 10)
            limbText[d] = static_cast<char>('0' + limb % 10);
        out = std::copy(limbText, limbText + 9, out);
    }
    result.count = static_cast<int>(out - result.digits.data());
    result.order = result.count + shift;
    return result;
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
    const bool restIsZero =
        std::all_of(&value.digits[kKeep + 1], &value.digits[value.count], [](char c) { return c == '0'; });
    const bool lastIsOdd = (value.digits[kKeep - 1] - '0') % 2 == 1;
    const bool up = first > '5' || (first == '5' && (!restIsZero || lastIsOdd));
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

std::string WriteDecimal(bool negative, const DecimalDigits& value, char decimalSeparator)
{
    if (value.count == 0)  // a negative value that rounds to zero loses its sign
        return {'0', decimalSeparator, '0', '0'};
    std::string text;
    if (negative)
        text += '-';
    const auto digitAt = [&value](int i) { return i >= 0 && i < value.count ? value.digits[i] : '0'; };
    if (value.order <= 8) {
        if (value.order <= 0)
            text += '0';
        for (int i = 0; i < value.order; ++i)
            text += digitAt(i);
        text += decimalSeparator;
        text += digitAt(value.order);
        text += digitAt(value.order + 1);
    } else {
        text += value.digits[0];
        if (value.count > 1) {
            text += decimalSeparator;
            text.append(&value.digits[1], value.count - 1);
        }
        text += 'E';
        text += std::to_string(value.order - 1);
    }
    return text;
}

}  // namespace

std::optional<long double> ReadDecimal(std::string_view text, char decimalSeparator)
{
    const std::optional<DecimalParts> parts = SplitDecimal(text, decimalSeparator);
    if (!parts)
        return std::nullopt;
    const std::optional<long double> magnitude = ExtendedMagnitude(*parts);
    if (!magnitude)
        return std::nullopt;
    return parts->negative ? -*magnitude : *magnitude;
}

std::optional<std::string> NormalizeDecimal(std::string_view text, char decimalSeparator)
{
    const std::optional<DecimalParts> parts = SplitDecimal(text, decimalSeparator);
    if (!parts)
        return std::nullopt;
    const std::optional<long double> magnitude = ExtendedMagnitude(*parts);
    if (!magnitude)
        return std::nullopt;
    const Binary40 rounded = RoundTo40Bits(*magnitude);
    if (rounded.significand != 0 && rounded.exponent >= kOverflowExponent)
        throw Error("Floating point overflow");
    DecimalDigits digits;
    if (rounded.significand != 0 && rounded.exponent > kNegligibleExponent) {
        digits = ExactDigits(rounded);
        RoundToEighteenDigits(digits);
        RoundToCents(digits);
    }
    return WriteDecimal(parts->negative, digits, decimalSeparator);
}

std::optional<WholeNumber> NormalizeWholeNumber(std::string_view text)
{
    std::size_t pos = 0;
    SkipSpaces(text, pos);
    std::int64_t value = 0;
    const std::string_view rest = text.substr(pos);
    std::size_t prefix = 0;
    if (rest.starts_with('$') || rest.starts_with('x') || rest.starts_with('X'))
        prefix = 1;
    else if (rest.starts_with("0x") || rest.starts_with("0X"))
        prefix = 2;
    if (prefix > 0) {
        // Hexadecimal: the 32-bit pattern, read as signed.
        const std::string_view digits = rest.substr(prefix);
        if (digits.empty())
            return std::nullopt;
        std::uint64_t pattern = 0;
        for (char c : digits) {
            int digit = 0;
            if (IsDigit(c))
                digit = c - '0';
            else if (c >= 'a' && c <= 'f')
                digit = c - 'a' + 10;
            else if (c >= 'A' && c <= 'F')
                digit = c - 'A' + 10;
            else
                return std::nullopt;
            pattern = pattern * 16 + static_cast<std::uint64_t>(digit);
            if (pattern > std::numeric_limits<std::uint32_t>::max())
                return std::nullopt;
        }
        value = static_cast<std::int32_t>(static_cast<std::uint32_t>(pattern));
    } else {
        std::size_t at = 0;
        const bool negative = !rest.empty() && rest[0] == '-';
        if (!rest.empty() && (rest[0] == '+' || rest[0] == '-'))
            at = 1;
        const std::string_view digits = rest.substr(at);
        if (digits.empty())
            return std::nullopt;
        const std::int64_t limit = negative ? std::int64_t{1} << 31 : (std::int64_t{1} << 31) - 1;
        for (char c : digits) {
            if (!IsDigit(c))
                return std::nullopt;
            value = value * 10 + (c - '0');
            if (value > limit)
                return std::nullopt;
        }
        if (negative)
            value = -value;
    }
    WholeNumber number;
    number.value = static_cast<std::int32_t>(value);
    char buffer[16];
    char* end = std::to_chars(buffer, buffer + sizeof buffer, number.value).ptr;
    number.text.assign(buffer, end);
    return number;
}

}  // namespace korvel
