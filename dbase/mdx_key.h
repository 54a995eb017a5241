#pragma once

// The bytes of one MDX index key and the order of keys within a tag.
//   'C' the text in the table's code page, blank-padded (or cut) to the key length;
//       ordered byte by byte (the only collation the engine writes).
//   'N' 12 bytes of decimal floating point: exponent byte, sign and digit count,
//       then 20 packed decimal digits.
//   'D' the Julian day number as a little-endian IEEE double; no date is a huge
//       value that sorts after every real date.

#include <cstddef>
#include <string>
#include <string_view>

#include "dbase/key_expression_number.h"

namespace korvel::dbase {

constexpr std::size_t kNumericKeyLength = 12;
constexpr std::size_t kDateKeyLength = 8;

std::string CharacterKey(std::string_view text, std::size_t keyLength);
std::string NumericKey(const DecimalNumber& number);

// `date` is "YYYYMMDD" or blank; a blank date gets `blankKey`.
std::string DateKey(std::string_view date, std::string_view blankKey);
// The key a new tag gives a blank date (21474835648.0).
std::string DefaultBlankDateKey();
bool IsBlankDateKey(std::string_view key);

// Julian day number of a valid "YYYYMMDD" date (2000-01-01 is 2451545).
long JulianDay(int year, int month, int day);

// <0, 0 or >0 for keys of the key type 'C', 'N' or 'D', in ascending order.
// Numeric keys compare by value whatever digit count their writer stored.
int CompareKeys(char keyType, std::string_view a, std::string_view b);

}  // namespace korvel::dbase
