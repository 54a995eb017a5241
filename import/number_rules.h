#pragma once

// The two number rules of the import and of the default values dialog. Both
// depend on nothing but their input and the locale's decimal separator.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace korvel {

// The one text form of a decimal value: read in extended precision, rounded to
// 40 significant bits, then to two decimals and at most 8 significant digits
// ("12.35", "1234567.90", "1.2345679E8"), written with `decimalSeparator`.
// Empty when the text is not a decimal number. Throws korvel::Error
// ("Floating point overflow") when the rounded magnitude reaches 2^127.
std::optional<std::string> NormalizeDecimal(std::string_view text, char decimalSeparator);

// NormalizeDecimal always by the full rule, without the short path below.
std::optional<std::string> NormalizeDecimalFully(std::string_view text, char decimalSeparator);

// Longest text NormalizeShortDecimal writes: seven integer digits (after a
// carry), the separator and two decimals.
inline constexpr std::size_t kShortDecimalLongest = 10;

// The short exact path of NormalizeDecimal for the common decimals: an optional
// "+", digits with at most six before the separator (leading zeros aside) and at
// most four after it, and no blank. For those the 40-bit rounding never decides
// the cents unless the digits after the cents are exactly half a cent, so the
// cents follow from the digits alone. Writes the normal form at `out` and
// returns its length; returns 0, writing nothing useful, for any other text
// (the full rule then decides).
std::size_t NormalizeShortDecimal(std::string_view text, char decimalSeparator, char* out);

// Reads a text by the syntax NormalizeDecimal accepts; the value in extended
// precision, or empty when the text is no decimal number. Used to read a
// normalised text back ("is it below zero?").
std::optional<long double> ReadDecimal(std::string_view text, char decimalSeparator);

struct WholeNumber {
    std::int32_t value = 0;
    std::string text;  // canonical decimal: no leading zeros, no "+"
};

// A signed 32-bit whole number in decimal (optional leading spaces and sign) or
// hexadecimal ("$", "x", "X", "0x", "0X"; the 32-bit pattern read as signed),
// with its canonical text; empty when the text is anything else.
std::optional<WholeNumber> NormalizeWholeNumber(std::string_view text);

}  // namespace korvel
