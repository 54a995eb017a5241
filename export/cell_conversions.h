#pragma once

// How the export reads a grid cell for a typed column. Every grid value is
// text; numbers are written with the user's decimal separator.

#include <cstdint>
#include <string_view>

namespace korvel {

// True when the text begins with "T", "Y", "t" or "y".
bool IsTrueText(std::string_view text);

// A decimal number written with `decimalSeparator`: optional blanks, an
// optional sign, digits with at most one separator, an optional exponent.
// Read in extended precision. Throws korvel::Error("'%s' is not a valid
// floating point value") for anything else, the empty text too.
long double TextToDecimal(std::string_view text, char decimalSeparator);

// A 32-bit signed whole number in decimal, optional blanks before it. Throws
// korvel::Error("'%s' is not a valid integer value") for anything else.
std::int32_t TextToWhole(std::string_view text);

// The factor a tax rate in percent is stored as: rate / 100 + 1, computed in
// extended precision.
double TaxFactor(long double ratePercent);

}  // namespace korvel
