#include "import/defaulted_rows.h"

namespace korvel {

std::vector<int> RowsWithDefaults(const StagingGrid& grid)
{
    std::vector<int> rows;
    for (int row = 1; row < grid.RowCount(); ++row) {
        for (int column = 0; column < StagingGrid::kColumnCount; ++column) {
            if (grid.Status(column, row) != csValid) {
                rows.push_back(row);
                break;
            }
        }
    }
    return rows;
}

}  // namespace korvel
