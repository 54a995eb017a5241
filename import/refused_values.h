#pragma once

// The values of the import file that their field's rule refused, kept beside
// the defaults that took their place, so that the grid can say why a cell is
// maroon and the user can get a list of what to fix. Refusals are rare, so
// they are kept apart from the grid's cells, one record each.

#include <string>
#include <string_view>
#include <vector>

#include "import/row_lines.h"
#include "import/staging_grid.h"

namespace korvel {

struct RefusedValue {
    int row = 0;        // grid row (1 for the first data line)
    int field = 0;      // catalogue index
    std::string value;  // as the rule judged it: unquoted and trimmed
    int line = 0;       // the line of the import file, 1-based, skipped lines counted
    char decimalSeparator = '.';  // the one the value was read with
};

// Why the rule of `field` (0 to 29) refuses `value` (unquoted, trimmed, not
// empty), in a few words: "not a number", "below zero", "not a whole number",
// "not from 0 to 6", "below 1", "longer than 25 characters". Empty when the
// rule accepts the value (flags and multi-line texts are never refused).
// Throws as CheckFieldValue does for a decimal too large to hold.
std::string RefusalReason(int field, std::string_view value, char decimalSeparator);
// The reason of a kept refused value, found when it is asked for: most are
// never looked at.
std::string RefusalReason(const RefusedValue& refused);

// A refusal as the import meets it, without a copy of the value: its bytes
// stay in the import's source until the refusals are settled.
struct RefusedCell {
    int row = 0;
    int field = 0;
    std::string_view value;  // unquoted and trimmed
};

// Settles what an import collected (in any order) into the grid's refused
// values, appended to `into`: in row then field order, one per cell (the last
// slot of a field wins, as it does in the grid), only for cells that still
// show a refusal within the row count, with their line (from `lines`) and the
// decimal separator. Sorts `collected` in place; when it throws, leaves `collected`
// whole and `into` as it was.
void SettleRefusedValues(std::vector<RefusedCell>& collected, const StagingGrid& grid, const RowLines& lines,
                         char decimalSeparator, std::vector<RefusedValue>& into);

// The refused value of the cell, or null when it has none.
const RefusedValue* FindRefusedValue(const std::vector<RefusedValue>& refused, int column, int row);

}  // namespace korvel
