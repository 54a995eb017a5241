#pragma once

// Checking one imported value against its field's rule, and the defaults that
// replace absent or refused values.

#include <cstdint>
#include <string>
#include <string_view>

#include "import/cell_status.h"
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

// CheckFieldValue for the import, on a value that may be rewritten in place: for
// csValid the text is a view into the value's own bytes (trimmed, and rewritten
// where its normal form is no longer), into `spill` (a normal form longer than
// the value), or into BoolText. For csInvalid the text is the trimmed value,
// its bytes as they were, so that the import can keep it. Does not fetch the
// default. Throws as CheckFieldValue does.
CheckedValue CheckValueInPlace(char* value, std::size_t length, int field, char decimalSeparator,
                               std::string& spill);

// The default text of `field` (0 to 29) as `defaults` holds it now: texts
// unchanged, flags as "TRUE"/"FALSE", list indexes in decimal ("-1" for none).
// For field 0 (Code) the empty text, and `missingCodeCount` counts up.
std::string GetDefaultValue(int field, std::int32_t& missingCodeCount, const DefaultValues& defaults);

}  // namespace korvel
