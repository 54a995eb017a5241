#pragma once

// How values of the DBF field types are written into and read from a record's
// bytes. Internal to the engine; no call allocates on the hot paths except
// where a string is returned. Numbers always use '.' and no grouping,
// whatever the locale.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace korvel::dbase {

// `raw` without the blanks and NULs that pad a field: at its end, or at both
// ends. Eight bytes a step over the long padding of wide columns.
std::string_view TrimTrailingBlanks(std::string_view raw);
std::string_view TrimBlanks(std::string_view raw);

// Writes `value` into `out` (exactly `width` bytes) as an N/F field does:
// rounded half away from zero to `decimals` places of its shortest decimal
// form, right-aligned, blank-padded. False, with `out` untouched, when the
// text would not fit or the value is not finite.
bool FormatNumber(double value, unsigned width, unsigned decimals, char* out);

// True when an N/F field's text is all blanks, or exactly what FormatNumber
// writes for the value ParseNumber reads from it (right-aligned, no leading
// zeros, `decimals` places, no sign on zero, at most 15 digits): such a text
// can be copied to a field of the same width and decimals as it stands.
bool IsCanonicalNumberText(std::string_view raw, unsigned decimals);

enum class NumberText { Blank, Value, Invalid };

// Reads an N/F field's text: blanks (or dBASE's all-'*' overflow mark) give
// Blank; accepts a leading '+', a leading '.', an exponent and a lone ',' as
// the decimal point.
NumberText ParseNumber(std::string_view raw, double& value);

// 'T','t','Y','y' true; 'F','f','N','n' false; anything else unset.
std::optional<bool> ParseLogical(char raw);

// A memo field's block number: 0 for none (blanks or "0"), empty when the text is not a number.
std::optional<std::uint32_t> ParseMemoBlock(std::string_view raw);
void FormatMemoBlock(std::uint32_t block, char* out10);

// True when `text` is a date field's value: 8 digits YYYYMMDD of a real date, or empty.
bool IsDateText(std::string_view text);

// A date field's value: its text without padding, empty when it is blank or
// zeros (as some writers store an empty date: "00000000", "       0").
std::string_view DateOfField(std::string_view raw);

// Writes a date field of `width` bytes from `text` (YYYYMMDD or empty, blanks
// around it allowed); false, with `out` untouched, when the text is not a date.
bool WriteDate(std::string_view text, char* out, std::size_t width);

// Writes a blank field: zeros for a binary number (I, +, O, @), a flag's unset
// mark ('?', or ' ' at level 7), blanks for every other type.
void WriteBlank(char type, bool level7, char* out, std::size_t width);

// Level 7 binary numbers: I and + (big-endian, sign bit inverted) and O
// (big-endian double, order-preserving transform).
std::int32_t DecodeLevel7Long(const char* raw4);
void EncodeLevel7Long(std::int32_t value, char* out4);
double DecodeLevel7Double(const char* raw8);

}  // namespace korvel::dbase
