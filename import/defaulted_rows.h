#pragma once

// The data rows that show a default somewhere: what the grid's filter
// "only rows with refused or defaulted values" keeps.

#include <vector>

#include "import/staging_grid.h"

namespace korvel {

// Data rows 1 to row count - 1 with at least one cell csOmitted or csInvalid,
// in ascending order.
std::vector<int> RowsWithDefaults(const StagingGrid& grid);

// What page 2's status line says of the data rows 1 to row count - 1.
struct GridRowCounts {
    int rows = 0;
    int withRefused = 0;   // rows with at least one cell csInvalid
    int withDefaults = 0;  // rows with at least one cell csOmitted or csInvalid: RowsWithDefaults' size
    bool operator==(const GridRowCounts&) const = default;
};

GridRowCounts CountGridRows(const StagingGrid& grid);

}  // namespace korvel
