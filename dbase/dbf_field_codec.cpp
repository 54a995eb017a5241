#include "dbase/dbf_field_codec.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <iterator>

#include "dbase/field_types.h"

namespace korvel::dbase {

namespace {

// Powers of ten that doubles hold exactly, for the fast paths below.
constexpr double kPowersOfTen[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                   1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
// Decimals with at most 15 significant digits map to distinct doubles, so such
// a decimal that reads back as a value is the value's shortest decimal form.
constexpr double kFifteenDigits = 1e15;

// The value's digits scaled by 10^decimals, when that whole number of at most
// 15 digits reads back as the value: then it is the value's shortest decimal
// text with no rounding to do, and the slow path would give the same digits.
bool ExactScaledDigits(double value, unsigned decimals, double& scaled)
{
    if (decimals >= std::size(kPowersOfTen))
        return false;
    scaled = std::round(value * kPowersOfTen[decimals]);
    return std::fabs(scaled) < kFifteenDigits && scaled / kPowersOfTen[decimals] == value;
}

// "-123.45" and the like (an optional '-', at most 15 digits, at most one
// '.'): the digits as a whole number divided by a power of ten, which IEEE
// division rounds exactly as a full decimal conversion does. False for any
// other text, which then takes the full conversion.
bool ParsePlainDecimal(std::string_view text, double& value)
{
    bool negative = !text.empty() && text.front() == '-';
    if (negative)
        text.remove_prefix(1);
    std::uint64_t digits = 0;
    unsigned digitCount = 0;
    unsigned decimals = 0;
    bool point = false;
    for (char c : text) {
        if (c >= '0' && c <= '9') {
            digits = digits * 10 + static_cast<unsigned>(c - '0');
            decimals += point ? 1 : 0;
            if (++digitCount > 15)
                return false;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            return false;
        }
    }
    if (digitCount == 0)
        return false;
    double magnitude = static_cast<double>(digits) / kPowersOfTen[decimals];
    value = negative ? -magnitude : magnitude;
    return true;
}

bool IsBlank(char c) { return c == ' ' || c == '\0'; }

// True when all eight bytes at `at` are blanks, or all are NULs.
bool EightBlanks(const char* at)
{
    std::uint64_t word;
    std::memcpy(&word, at, sizeof word);
    return word == 0x2020202020202020ull || word == 0;
}

// The common padding of wide text columns, in bigger steps.
bool ThirtyTwoSpaces(const char* at)
{
    constexpr std::uint64_t kSpaces = 0x2020202020202020ull;
    std::uint64_t words[4];
    std::memcpy(words, at, sizeof words);
    return ((words[0] ^ kSpaces) | (words[1] ^ kSpaces) | (words[2] ^ kSpaces) | (words[3] ^ kSpaces)) == 0;
}

std::string_view TrimLeadingBlanks(std::string_view raw)
{
    std::size_t start = 0;
    while (start + 8 <= raw.size() && EightBlanks(raw.data() + start))
        start += 8;
    while (start < raw.size() && IsBlank(raw[start]))
        ++start;
    return raw.substr(start);
}

}  // namespace

std::string_view TrimTrailingBlanks(std::string_view raw)
{
    std::size_t end = raw.size();
    while (end >= 32 && ThirtyTwoSpaces(raw.data() + end - 32))
        end -= 32;
    while (end >= 8 && EightBlanks(raw.data() + end - 8))
        end -= 8;
    while (end > 0 && IsBlank(raw[end - 1]))
        --end;
    return raw.substr(0, end);
}

std::string_view TrimBlanks(std::string_view raw)
{
    return TrimLeadingBlanks(TrimTrailingBlanks(raw));
}

namespace {

// The text of a whole number below 10^15 read with `decimals` places, written
// backwards from `end`; returns where it starts.
char* ScaledText(double scaled, unsigned decimals, char* end)
{
    auto magnitude = static_cast<std::uint64_t>(std::fabs(scaled));
    char* at = end;
    for (unsigned i = 0; i < decimals; ++i, magnitude /= 10)
        *--at = static_cast<char>('0' + magnitude % 10);
    if (decimals > 0)
        *--at = '.';
    do {
        *--at = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude > 0);
    if (scaled < 0)
        *--at = '-';
    return at;
}

// The text of `value` with `decimals` places, rounded half away from zero:
// the shortest decimal text that reads back as `value` is the number the
// caller meant (1.005, not 1.00499999...), so that text is rounded, not the
// binary value. Returns its length in `formatted`.
std::size_t RoundedShortestText(double value, unsigned decimals, char* formatted)
{
    char shortest[400];
    std::to_chars_result result = std::to_chars(shortest, shortest + sizeof shortest, value, std::chars_format::fixed);
    std::string_view text(shortest, static_cast<std::size_t>(result.ptr - shortest));
    bool negative = !text.empty() && text.front() == '-';
    if (negative)
        text.remove_prefix(1);
    std::size_t point = text.find('.');
    std::string_view whole = text.substr(0, point);
    std::string_view fraction = point == std::string_view::npos ? std::string_view() : text.substr(point + 1);

    // Digits of the rounded result, one leading slot for a carry.
    char digits[640];
    std::size_t count = 0;
    digits[count++] = '0';
    for (char c : whole)
        digits[count++] = c;
    for (unsigned i = 0; i < decimals; ++i)
        digits[count++] = i < fraction.size() ? fraction[i] : '0';
    if (fraction.size() > decimals && fraction[decimals] >= '5') {
        std::size_t i = count;
        while (i-- > 0) {
            if (digits[i] == '9') {
                digits[i] = '0';
            } else {
                ++digits[i];
                break;
            }
        }
    }
    std::size_t wholeDigits = count - decimals;
    std::size_t first = 0;
    while (first + 1 < wholeDigits && digits[first] == '0')
        ++first;
    bool allZero = true;
    for (std::size_t i = first; i < count; ++i)
        allZero = allZero && digits[i] == '0';

    std::size_t length = 0;
    if (negative && !allZero)
        formatted[length++] = '-';
    for (std::size_t i = first; i < wholeDigits; ++i)
        formatted[length++] = digits[i];
    if (decimals > 0) {
        formatted[length++] = '.';
        for (std::size_t i = wholeDigits; i < count; ++i)
            formatted[length++] = digits[i];
    }
    return length;
}

}  // namespace

bool FormatNumber(double value, unsigned width, unsigned decimals, char* out)
{
    if (!std::isfinite(value) || decimals >= width)
        return false;
    char buffer[650];
    char* text = buffer;
    std::size_t length = 0;
    double scaled = 0;
    if (ExactScaledDigits(value, decimals, scaled)) {
        text = ScaledText(scaled, decimals, buffer + sizeof buffer);
        length = static_cast<std::size_t>(buffer + sizeof buffer - text);
    } else {
        length = RoundedShortestText(value, decimals, buffer);
    }
    // "0.50" loses its leading zero when only ".50" fits.
    std::size_t zeroAt = text[0] == '-' ? 1 : 0;
    if (length > width && decimals > 0 && text[zeroAt] == '0' && text[zeroAt + 1] == '.') {
        std::memmove(text + 1, text, zeroAt);
        ++text;
        --length;
    }
    if (length > width)
        return false;
    std::memset(out, ' ', width - length);
    std::memcpy(out + (width - length), text, length);
    return true;
}

bool IsCanonicalNumberText(std::string_view raw, unsigned decimals)
{
    auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    std::size_t start = 0;
    while (start + 8 <= raw.size() && EightBlanks(raw.data() + start) && raw[start] == ' ')
        start += 8;
    while (start < raw.size() && raw[start] == ' ')
        ++start;
    if (start == raw.size())
        return true;
    std::string_view text = raw.substr(start);
    bool negative = text.front() == '-';
    if (negative)
        text.remove_prefix(1);
    std::size_t wholeDigits = 0;
    while (wholeDigits < text.size() && isDigit(text[wholeDigits]))
        ++wholeDigits;
    std::string_view fraction = text.substr(wholeDigits);
    if (decimals == 0 ? !fraction.empty()
                      : fraction.size() != decimals + 1 || fraction.front() != '.' ||
                            !std::all_of(fraction.begin() + 1, fraction.end(), isDigit))
        return false;
    // "0.50" is written ".50" only when the zero does not fit.
    if (wholeDigits == 0 ? decimals == 0 || start != 0 : wholeDigits > 1 && text.front() == '0')
        return false;
    if (wholeDigits + decimals > 15)
        return false;
    bool zero = std::all_of(text.begin(), text.end(), [](char c) { return c == '0' || c == '.'; });
    return !(negative && zero);
}

NumberText ParseNumber(std::string_view raw, double& value)
{
    raw = TrimBlanks(raw);
    if (raw.empty() || raw.find_first_not_of('*') == std::string_view::npos)
        return NumberText::Blank;
    if (raw.front() == '+')
        raw.remove_prefix(1);
    if (ParsePlainDecimal(raw, value))
        return NumberText::Value;
    char text[64];
    if (raw.size() >= sizeof text)
        return NumberText::Invalid;
    std::size_t length = 0;
    bool hasPoint = raw.find('.') != std::string_view::npos;
    for (char c : raw)
        text[length++] = (c == ',' && !hasPoint) ? '.' : c;
    std::from_chars_result result = std::from_chars(text, text + length, value);
    if (result.ec != std::errc() || result.ptr != text + length)
        return NumberText::Invalid;
    return NumberText::Value;
}

std::optional<bool> ParseLogical(char raw)
{
    switch (raw) {
    case 'T': case 't': case 'Y': case 'y': return true;
    case 'F': case 'f': case 'N': case 'n': return false;
    default: return std::nullopt;
    }
}

std::optional<std::uint32_t> ParseMemoBlock(std::string_view raw)
{
    raw = TrimLeadingBlanks(raw);
    std::uint64_t block = 0;
    bool digits = false;
    for (char c : raw) {
        if (c == ' ' || c == '\0') {
            if (digits && c == ' ')
                return std::nullopt;  // a blank between digits
            continue;
        }
        if (c < '0' || c > '9')
            return std::nullopt;
        digits = true;
        block = block * 10 + static_cast<unsigned>(c - '0');
        if (block > 0xFFFFFFFFu)
            return std::nullopt;
    }
    return static_cast<std::uint32_t>(block);
}

void FormatMemoBlock(std::uint32_t block, char* out10)
{
    std::memset(out10, ' ', 10);
    for (int i = 9; i >= 0 && block > 0; --i, block /= 10)
        out10[i] = static_cast<char>('0' + block % 10);
}

bool IsDateText(std::string_view text)
{
    if (text.empty())
        return true;
    if (text.size() != 8)
        return false;
    int parts[3] = {0, 0, 0};
    for (std::size_t i = 0; i < 8; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
        int& part = parts[i < 4 ? 0 : i < 6 ? 1 : 2];
        part = part * 10 + (text[i] - '0');
    }
    int year = parts[0], month = parts[1], day = parts[2];
    static const int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12 || day < 1 || day > kDays[month - 1])
        return false;
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return !(month == 2 && day == 29 && !leap);
}

std::string_view DateOfField(std::string_view raw)
{
    std::string_view date = TrimBlanks(raw);
    return date.find_first_not_of('0') == std::string_view::npos ? std::string_view() : date;
}

bool WriteDate(std::string_view text, char* out, std::size_t width)
{
    std::string_view trimmed = TrimBlanks(text);
    if (!IsDateText(trimmed) || trimmed.size() > width)
        return false;
    std::memset(out, ' ', width);
    std::memcpy(out, trimmed.data(), trimmed.size());
    return true;
}

void WriteBlank(char type, bool level7, char* out, std::size_t width)
{
    StoredForm form = FieldTypeOf(type).form;
    if (form == StoredForm::Binary)
        std::memset(out, 0, width);
    else if (form == StoredForm::Flag)
        *out = level7 ? ' ' : '?';
    else
        std::memset(out, ' ', width);
}

std::int32_t DecodeLevel7Long(const char* raw4)
{
    std::uint32_t bits = 0;
    for (int i = 0; i < 4; ++i)
        bits = bits << 8 | static_cast<unsigned char>(raw4[i]);
    return static_cast<std::int32_t>(bits ^ 0x80000000u);
}

void EncodeLevel7Long(std::int32_t value, char* out4)
{
    std::uint32_t bits = static_cast<std::uint32_t>(value) ^ 0x80000000u;
    for (int i = 3; i >= 0; --i, bits >>= 8)
        out4[i] = static_cast<char>(bits & 0xFF);
}

double DecodeLevel7Double(const char* raw8)
{
    std::uint64_t bits = 0;
    for (int i = 0; i < 8; ++i)
        bits = bits << 8 | static_cast<unsigned char>(raw8[i]);
    bits = (bits & 0x8000000000000000ull) ? bits ^ 0x8000000000000000ull : ~bits;
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

}  // namespace korvel::dbase
