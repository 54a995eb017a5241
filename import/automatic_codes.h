#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <unordered_set>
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

// A row's code is automatic exactly when the file gave the row no usable code:
// its Code cell's status is not csValid (csOmitted or csInvalid), since the
// numbering fills the cell and writes no status.
bool HasAutomaticCode(const StagingGrid& grid, int row);

// The codes of existing products, as the price list holds them (trailing
// blanks removed), which the merge matches the grid's codes against.
using ProductCodes = std::unordered_set<std::string>;

// The data rows whose code is one of `existing`: the rows that would update an
// existing product rather than add one.
std::size_t CountRowsWithCodesAmong(const StagingGrid& grid, const ProductCodes& existing);
// Of those, the rows whose code is automatic: each would replace, field by
// field, a product that has nothing to do with it.
std::size_t CountAutomaticCodesAmong(const StagingGrid& grid, const ProductCodes& existing);

// The number RenumberAutomaticCodes starts from: one past the highest code of
// `existing` that is the canonical text of a number from 1 to 128000 (the
// range of automatic codes); 1 when none is.
std::uint64_t FirstNumberAfterCodes(const ProductCodes& existing);

// Numbers every row with an automatic code again, in row order, with rising
// numbers from FirstNumberAfterCodes on, skipping every number whose canonical
// text is a code of `existing` or a code that the file gave a row. Past 128000
// the numbers simply go on (128001, 128002, ...): a code holds 25 characters,
// so they never run out. Writes only those Code cells; statuses, UsedCodes and
// MissingCodeCount stay as they are.
void RenumberAutomaticCodes(StagingGrid& grid, const ProductCodes& existing);

}  // namespace korvel
