#pragma once

// The line of the import file that each grid row came from: rows follow the
// lines, less a skipped header line and the lines without content, which
// make no row.

#include <algorithm>
#include <vector>

namespace korvel {

struct RowLines {
    int linesBefore = 0;            // lines before row 1 that are not in `blankBeforeRow`
    std::vector<int> blankBeforeRow;  // per skipped line without content, ascending: the row after it

    // The file's line (from 1) of grid row `row` (from 1).
    int Line(int row) const
    {
        const auto blank = std::upper_bound(blankBeforeRow.begin(), blankBeforeRow.end(), row);
        return row + linesBefore + static_cast<int>(blank - blankBeforeRow.begin());
    }
};

}  // namespace korvel
