#pragma once

#include <span>
#include <vector>

#include "import/import_state.h"

namespace korvel {

// Gives every data row whose Code cell is empty after trimming the smallest
// positive number that no row holds as its code (in canonical decimal form) and
// that no earlier row has just been given; the numbers rise with the row.
// Writes only empty Code cells, no status; rebuilds UsedCodes and sets
// MissingCodeCount to 0.
void AssignMissingCodes(ImportState& state);

// What AssignMissingCodes reads of some consecutive rows, so that the import's
// threads can each read their own rows while the grid's row count stays.
struct RowCodes {
    std::vector<std::uint8_t> used;  // as UsedCodes, for the codes of these rows
    std::vector<int> missing;        // the rows whose code is empty, rising
};
// Rows `first` up to, not including, `last`, which `writer` wrote.
RowCodes ReadRowCodes(const StagingGrid::RowWriter& writer, int first, int last);

// AssignMissingCodes from reads of rows 1 up to the row count, in row order.
void AssignMissingCodes(ImportState& state, std::span<const RowCodes> reads);

}  // namespace korvel
