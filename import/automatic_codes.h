#pragma once

#include "import/import_state.h"

namespace korvel {

// Gives every data row whose Code cell is empty after trimming the smallest
// positive number that no row holds as its code (in canonical decimal form) and
// that no earlier row has just been given; the numbers rise with the row.
// Writes only empty Code cells, no status; rebuilds UsedCodes and sets
// MissingCodeCount to 0.
void AssignMissingCodes(ImportState& state);

}  // namespace korvel
