/*
 * Builds the stored bytes of MDX keys and orders them within a tag. Character keys are padded text
 * compared byte by byte; numeric keys pack a biased exponent, a sign-and-count byte and packed
 * decimal digits; date keys hold a Julian day as a little-endian double. CompareKeys picks the
 * comparison by key type, so the bytes built here must match what the comparisons below expect.
 */
#include "dbase/mdx_key.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

namespace korvel::dbase {
namespace {

constexpr int kExponentBias = 0x34;
constexpr std::size_t kMaxKeyDigits = 20;
constexpr int kMaxDigitCount = 31;
// Every stored date lies far below this; blank-date keys of all writers lie above.
constexpr double kBlankDateThreshold = 1.0e10;

std::string DoubleKey(double value)
{
    // The double's bit pattern is written low byte first, independent of the host's byte order.
    const auto bits = std::bit_cast<std::uint64_t>(value);
    std::string key(kDateKeyLength, '\0');
    for (std::size_t i = 0; i < kDateKeyLength; ++i)
        key[i] = static_cast<char>((bits >> (8 * i)) & 0xFF);
    return key;
}

double KeyDouble(std::string_view key)
{
    std::uint64_t bits = 0;
    // A key shorter than eight bytes leaves the missing high bytes zero.
    for (std::size_t i = 0; i < kDateKeyLength && i < key.size(); ++i)
        bits |= static_cast<std::uint64_t>(static_cast<unsigned char>(key[i])) << (8 * i);
    return std::bit_cast<double>(bits);
}

int CompareBytes(std::string_view a, std::string_view b)
{
    const int r = std::memcmp(a.data(), b.data(), std::min(a.size(), b.size()));
    if (r != 0)
        return r < 0 ? -1 : 1;
    // On a common prefix the shorter key sorts first: "AB" before "ABC".
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

int CompareNumericKeys(std::string_view a, std::string_view b)
{
    // Without a sign-and-count byte the key cannot be decoded, so raw bytes decide.
    if (a.size() < 2 || b.size() < 2)
        return CompareBytes(a, b);
    const auto byteAt = [](std::string_view key, std::size_t i) { return static_cast<unsigned char>(key[i]); };
    const bool negativeA = (byteAt(a, 1) & 0x80) != 0;
    const bool negativeB = (byteAt(b, 1) & 0x80) != 0;
    // Any negative sorts below any positive or zero key.
    if (negativeA != negativeB)
        return negativeA ? -1 : 1;
    const int countA = (byteAt(a, 1) >> 2) & 0x1F;
    const int countB = (byteAt(b, 1) >> 2) & 0x1F;
    // A key without digits is zero, whatever its exponent byte says.
    const int exponentA = countA == 0 ? 0 : byteAt(a, 0);
    const int exponentB = countB == 0 ? 0 : byteAt(b, 0);
    int magnitude = 0;
    if (exponentA != exponentB) {
        magnitude = exponentA < exponentB ? -1 : 1;
    } else {
        // Only the digit bytes the longer count needs are compared, so trailing bytes another
        // writer left non-zero cannot change the order.
        const std::size_t digitBytes =
            std::min<std::size_t>((std::max(countA, countB) + 1) / 2, std::min(a.size(), b.size()) - 2);
        magnitude = CompareBytes(a.substr(2, digitBytes), b.substr(2, digitBytes));
    }
    // For two negatives the larger magnitude is the smaller value, so the result flips.
    return negativeA ? -magnitude : magnitude;
}

int CompareDateKeys(std::string_view a, std::string_view b)
{
    const double x = KeyDouble(a);
    const double y = KeyDouble(b);
    // Written as a negated less-than so a NaN also counts as blank; all blanks compare equal and
    // sort after every date.
    const bool blankX = !(x < kBlankDateThreshold);
    const bool blankY = !(y < kBlankDateThreshold);
    if (blankX || blankY)
        return blankX == blankY ? 0 : (blankX ? 1 : -1);
    return x < y ? -1 : (x > y ? 1 : 0);
}

}  // namespace

std::string CharacterKey(std::string_view text, std::size_t keyLength)
{
    std::string key(text.substr(0, keyLength));
    key.resize(keyLength, ' ');
    return key;
}

std::string NumericKey(const DecimalNumber& number)
{
    std::string key(kNumericKeyLength, '\0');
    // Zero gets digit count 0, which CompareNumericKeys reads as exponent 0, below any non-zero
    // positive key.
    if (number.IsZero()) {
        key[0] = static_cast<char>(kExponentBias);
        key[1] = 0x01;
        return key;
    }
    // Digit count: every digit of the integer part plus the fraction up to its last
    // non-zero digit; below 1, the zeros after the point count too.
    const int significant = static_cast<int>(number.digits.size());
    // Digits "125" with exponent 2 give count max(2, 3) = 3; digits "5" with exponent -1 give 1 +
    // 1 = 2.
    const int count = number.exponent > 0 ? std::max(number.exponent, significant) : significant - number.exponent;
    key[0] = static_cast<char>(std::clamp(kExponentBias + number.exponent, 0, 0xFF));
    // The count sits in bits 2 to 6, so it is capped at 31; bit 0 is always set.
    key[1] = static_cast<char>((number.negative ? 0x80 : 0) | (std::min(count, kMaxDigitCount) << 2) | 0x01);
    const std::size_t stored = std::min(number.digits.size(), kMaxKeyDigits);
    for (std::size_t i = 0; i < stored; ++i) {
        const int digit = number.digits[i] - '0';
        // Digits "125" pack as 0x12 0x50: even positions take the high nibble, odd ones the low.
        key[2 + i / 2] = static_cast<char>(key[2 + i / 2] | (i % 2 == 0 ? digit << 4 : digit));
    }
    return key;
}

long JulianDay(int year, int month, int day)
{
    // Days from 1970-01-01 in the proleptic Gregorian calendar, shifted to the
    // Julian day count (1970-01-01 is day 2440588).
    const int y = month <= 2 ? year - 1 : year;
    // Subtracting 399 makes the division round down for negative years.
    const long era = (y >= 0 ? y : y - 399) / 400;
    const long yearOfEra = y - era * 400;
    // Months count from March, so a leap day falls at the end of the year: March 1 is day 0,
    // January 1 is day 306 of the year before.
    const long dayOfYear = (153L * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const long dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468 + 2440588;
}

std::string DateKey(std::string_view date, std::string_view blankKey)
{
    // Only length and digits are checked; month and day ranges are not.
    if (date.size() != 8 || date.find_first_not_of("0123456789") != std::string_view::npos)
        return std::string(blankKey);
    const int year = (date[0] - '0') * 1000 + (date[1] - '0') * 100 + (date[2] - '0') * 10 + (date[3] - '0');
    const int month = (date[4] - '0') * 10 + (date[5] - '0');
    const int day = (date[6] - '0') * 10 + (date[7] - '0');
    return DoubleKey(static_cast<double>(JulianDay(year, month, day)));
}

std::string DefaultBlankDateKey()
{
    return DoubleKey(21474835648.0);
}

bool IsBlankDateKey(std::string_view key)
{
    return !(KeyDouble(key) < kBlankDateThreshold);
}

int CompareKeys(char keyType, std::string_view a, std::string_view b)
{
    switch (keyType) {
    case 'N':
    case 'F': return CompareNumericKeys(a, b);
    case 'D': return CompareDateKeys(a, b);
    // Any type byte other than 'N', 'F' or 'D' is compared byte by byte.
    default: return CompareBytes(a, b);
    }
}

}  // namespace korvel::dbase
