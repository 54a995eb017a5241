/*
 * Reads grid statuses to find the fields the file supplied, then lists the ticked fields that
 * defaults alone would fill.
 */
#include "import/supplied_fields.h"

namespace korvel {

std::array<bool, kFieldCount> SuppliedFields(const StagingGrid& grid)
{
    std::array<bool, kFieldCount> supplied{};
    // Starting at row 1 skips the header, and stopping at RowCount leaves out hidden rows whose
    // old statuses stay; the scan of a field ends at its first csValid cell.
    for (int field = 0; field < kFieldCount; ++field)
        for (int row = 1; row < grid.RowCount() && !supplied[static_cast<std::size_t>(field)]; ++row)
            supplied[static_cast<std::size_t>(field)] = grid.Status(field, row) == csValid;
    return supplied;
}

std::vector<int> DefaultOnlyReplacedFields(const std::array<bool, kFieldCount>& supplied,
                                           const std::array<bool, kFieldCount>& replace)
{
    std::vector<int> fields;
    // Code is left out whatever its ticks say.
    for (int field = 0; field < kFieldCount; ++field)
        if (field != kCodeFieldIndex && replace[static_cast<std::size_t>(field)] &&
            !supplied[static_cast<std::size_t>(field)])
            fields.push_back(field);
    return fields;
}

}  // namespace korvel
