#pragma once

// Decimal numbers as dBASE expressions and numeric index keys use them: exact
// digits taken from a field's text, never rounded through a binary double, so a
// key built from "0.1" is exactly 0.1.

#include <string>
#include <string_view>

namespace korvel::dbase {

struct DecimalNumber {
    bool negative = false;
    std::string digits;  // significant digits '0'-'9' without leading or trailing zeros; empty for zero
    int exponent = 0;    // the value is 0.<digits> x 10^exponent

    bool IsZero() const { return digits.empty(); }
};

// Reads a number the way dBASE's VAL() does: leading blanks, an optional sign,
// digits with an optional '.', an optional exponent ("1.5E+3"); reading stops at
// the first other character. Blank or unreadable text is zero.
DecimalNumber ParseDecimal(std::string_view text);

// STR(): the number rounded half away from zero to `decimals` places and
// right-aligned in `width` characters. When it does not fit, fewer decimals are
// shown; when the integer part does not fit either, `width` asterisks.
std::string FormatDecimal(const DecimalNumber& number, int width, int decimals);

// <0, 0 or >0 as a is less than, equal to or greater than b.
int CompareDecimals(const DecimalNumber& a, const DecimalNumber& b);

}  // namespace korvel::dbase
