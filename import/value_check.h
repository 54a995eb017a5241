#pragma once

// Checking one imported value against its field's rule, and the defaults that
// replace absent or refused values.

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "catalogue/catalogue.h"
#include "import/cell_status.h"
#include "common/trim.h"
#include "settings/default_values.h"

namespace korvel {

// The text for the grid cell of `field` (0 to 29) from one unquoted token of the
// import file: trimmed (bytes <= 32 at both ends), checked and normalised by the
// field's rule, or replaced by the field's default. `status` must be csValid on
// entry; it becomes csOmitted for an empty value and csInvalid for a refused one.
// Taking the Code default counts up `missingCodeCount`. Throws korvel::Error
// ("Floating point overflow") for a decimal too large to hold; `status` then
// stays csValid.
std::string CheckFieldValue(std::string_view value, int field, CellStatus& status,
                            std::int32_t& missingCodeCount, const DefaultValues& defaults,
                            char decimalSeparator);

// The outcome of CheckValueInPlace.
struct CheckedValue {
    CellStatus status = csValid;  // csOmitted or csInvalid: the field's default is due
    std::string_view text;        // for csValid: the cell's text; for csInvalid: the value refused
};

[[noreturn]] void RejectFieldIndex(int field);

// The rules that take more than a glance, as CheckValueInPlace applies them to
// a trimmed value that is not empty: a decimal not below zero; a whole number
// from `lowest` to `highest`; a multi-line text, where every "~~" becomes CR LF
// (left to right, so the CR LF put in never forms a new pair).
CheckedValue CheckDecimalInPlace(char* value, std::size_t length, char decimalSeparator, std::string& spill);
CheckedValue CheckWholeNumberInPlace(char* value, std::size_t length, std::int32_t lowest, std::int32_t highest,
                                     std::string& spill);
std::string_view MultiLineText(char* value, std::size_t length);

// The flag a value's first character stands for: "1", "T", "Y" (either case) are true.
inline std::string_view FlagText(char first)
{
    switch (first) {
    case '1':
    case 'T':
    case 'Y':
    case 't':
    case 'y':
        return BoolText[true];
    default:
        return BoolText[false];
    }
}

// The number a value of up to nine plain digits without a leading zero stands
// for (such a value is its own normal form), or -1 for any other value.
inline std::int32_t PlainWholeNumber(const char* value, std::size_t length)
{
    if (length > 9 || (value[0] == '0' && length != 1))
        return -1;
    std::int32_t number = 0;
    for (std::size_t i = 0; i < length; ++i) {
        const unsigned digit = static_cast<unsigned char>(value[i]) - unsigned{'0'};
        if (digit > 9)
            return -1;
        number = number * 10 + static_cast<std::int32_t>(digit);
    }
    return number;
}

// CheckFieldValue for the import, on a value that may be rewritten in place: for
// csValid the text is a view into the value's own bytes (trimmed, and rewritten
// where its normal form is no longer), into `spill` (a normal form longer than
// the value), or into BoolText. For csInvalid the text is the trimmed value,
// its bytes as they were, so that the import can keep it. Does not fetch the
// default. Throws as CheckFieldValue does.
// Inline, as it runs for every cell of an import: texts, flags and plain whole
// numbers, most of a product's fields, are settled without a call.
inline CheckedValue CheckValueInPlace(char* value, std::size_t length, int field, char decimalSeparator,
                                      std::string& spill)
{
    if (field < 0 || field >= kFieldCount) [[unlikely]]
        RejectFieldIndex(field);
    const std::string_view trimmed = TrimControlAndBlanks({value, length});
    if (trimmed.empty())
        return {csOmitted, {}};
    char* const start = value + (trimmed.data() - value);
    const Db_Type& type = Db_Fields[static_cast<std::size_t>(field)];
    switch (type.Rule) {
    case ValueRule::Text:  // a text too long is refused whole, never cut
        return {trimmed.size() > static_cast<std::size_t>(type.Size) ? csInvalid : csValid, {start, trimmed.size()}};
    case ValueRule::Flag:
        return {csValid, FlagText(*start)};
    case ValueRule::TableNumber:
    case ValueRule::PositiveWholeNumber: {
        const bool table = type.Rule == ValueRule::TableNumber;
        if (const std::int32_t plain = PlainWholeNumber(start, trimmed.size()); plain >= 0)
            return {(table ? plain <= 6 : plain >= 1) ? csValid : csInvalid, {start, trimmed.size()}};
        return CheckWholeNumberInPlace(start, trimmed.size(), table ? 0 : 1,
                                       table ? 6 : std::numeric_limits<std::int32_t>::max(), spill);
    }
    case ValueRule::Decimal:
        return CheckDecimalInPlace(start, trimmed.size(), decimalSeparator, spill);
    case ValueRule::MultiLine:
        return {csValid, MultiLineText(start, trimmed.size())};
    case ValueRule::None:
        break;
    }
    RejectFieldIndex(field);
}

// The default text of `field` (0 to 29) as `defaults` holds it now: texts
// unchanged, flags as "TRUE"/"FALSE", list indexes in decimal ("-1" for none).
// For field 0 (Code) the empty text, and `missingCodeCount` counts up.
std::string GetDefaultValue(int field, std::int32_t& missingCodeCount, const DefaultValues& defaults);

}  // namespace korvel
