#pragma once

// The staging grid: the texts and outcomes of the imported rows, 30 columns in
// catalogue order. Row 0 is the header row with the captions; rows 1.. are data
// rows. The row count hides rows without clearing them: cells beyond it keep
// their texts and statuses for a later, longer import, as the grid on screen does.

#include <cassert>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/catalogue.h"
#include "import/cell_status.h"

namespace korvel {

class StagingGrid {
public:
    // One column per product field; the placeholder has none.
    static constexpr int kColumnCount = kFieldCount;

    // The header row holds the catalogue captions; the row count is 2 (the header
    // and one empty data row); every status is csValid.
    StagingGrid();

    int RowCount() const { return rowCount_; }
    // At least 1. Growing makes room; shrinking only hides rows.
    void SetRowCount(int rowCount);
    // Room for `rows` rows and `textBytes` more bytes of cell text, so that an
    // import of known size does not move the grid while it grows. Only a hint.
    void Reserve(int rows, std::size_t textBytes);

    // Column 0 to 29, row 0 to the greatest row count ever set - 1.
    std::string_view Cell(int column, int row) const
    {
        const CellText& cell = cells_[Slot(column, row)];
        return std::string_view(arena_).substr(cell.offset, cell.length);
    }
    void SetCell(int column, int row, std::string_view text);
    CellStatus Status(int column, int row) const { return statuses_[Slot(column, row)]; }
    void SetStatus(int column, int row, CellStatus status) { statuses_[Slot(column, row)] = status; }

private:
    // Cell texts live in one arena; a cell is an (offset, length) pair into it,
    // so a grid of 200000 rows costs 30 small pairs a row, not 30 strings.
    struct CellText {
        std::uint32_t offset = 0;
        std::uint32_t length = 0;
    };

    std::size_t Slot(int column, int row) const
    {
        assert(column >= 0 && column < kColumnCount && row >= 0 && row < allocatedRows_);
        return static_cast<std::size_t>(row) * kColumnCount + static_cast<std::size_t>(column);
    }
    // Dead arena bytes worth a compaction: at least all that it walks (the live
    // text and every cell), so that its work is paid for by the text written
    // since the last one and reclaiming stays amortised constant per byte.
    std::size_t DeadBytesToReclaim() const;
    void CompactArena();

    int rowCount_ = 0;
    int allocatedRows_ = 0;
    std::vector<CellText> cells_;      // row-major: row * kColumnCount + column
    std::vector<CellStatus> statuses_;  // same layout
    std::string arena_;
    std::size_t liveBytes_ = 0;  // arena bytes still referenced by a cell
};

}  // namespace korvel
