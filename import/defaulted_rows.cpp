/*
 * Scans the staging grid's data rows from row 1 on, to list or count the rows that fall back to a
 * default somewhere. Both functions treat any status other than csValid as defaulted, so
 * RowsWithDefaults' size equals withDefaults.
 */
#include "import/defaulted_rows.h"

namespace korvel {

std::vector<int> RowsWithDefaults(const StagingGrid& grid)
{
    std::vector<int> rows;
    for (int row = 1; row < grid.RowCount(); ++row) {
        for (int column = 0; column < StagingGrid::kColumnCount; ++column) {
            if (grid.Status(column, row) != csValid) {
                rows.push_back(row);
                // One non-valid cell is enough, and the break keeps a row with several such cells
                // from being pushed twice.
                break;
            }
        }
    }
    return rows;
}

GridRowCounts CountGridRows(const StagingGrid& grid)
{
    GridRowCounts counts;
    counts.rows = grid.RowCount() - 1;
    for (int row = 1; row < grid.RowCount(); ++row) {
        bool refused = false;
        bool defaulted = false;
        for (int column = 0; column < StagingGrid::kColumnCount; ++column) {
            const CellStatus status = grid.Status(column, row);
            refused = refused || status == csInvalid;
            defaulted = defaulted || status != csValid;
        }
        counts.withRefused += refused ? 1 : 0;
        counts.withDefaults += defaulted ? 1 : 0;
    }
    return counts;
}

}  // namespace korvel
