#include "import/staging_grid.h"

#include <algorithm>
#include <cassert>
#include <limits>

#include "catalogue/catalogue.h"
#include "common/error.h"

namespace korvel {

StagingGrid::StagingGrid()
{
    SetRowCount(2);
    for (int column = 0; column < kColumnCount; ++column)
        SetCell(column, 0, Db_Fields[column].Caption);
}

void StagingGrid::SetRowCount(int rowCount)
{
    assert(rowCount >= 1);
    if (rowCount > allocatedRows_) {
        // Grow geometrically so that a row-by-row import stays linear.
        int rows = allocatedRows_ == 0 ? rowCount : allocatedRows_;
        while (rows < rowCount)
            rows = rows > std::numeric_limits<int>::max() / 2 ? rowCount : rows * 2;
        // Within reserved room, take only what is asked: the room is already there.
        if (static_cast<std::size_t>(rowCount) * kColumnCount <= cells_.capacity())
            rows = rowCount;
        cells_.resize(static_cast<std::size_t>(rows) * kColumnCount);
        statuses_.resize(static_cast<std::size_t>(rows) * kColumnCount, csValid);
        allocatedRows_ = rows;
    }
    rowCount_ = rowCount;
}

void StagingGrid::Reserve(int rows, std::size_t textBytes)
{
    cells_.reserve(static_cast<std::size_t>(rows) * kColumnCount);
    statuses_.reserve(static_cast<std::size_t>(rows) * kColumnCount);
    arena_.reserve(arena_.size() + textBytes);
}

void StagingGrid::SetCell(int column, int row, std::string_view text)
{
    CellText& cell = cells_[Slot(column, row)];
    liveBytes_ -= cell.length;
    cell = {};
    // Rewriting cells leaves dead text behind. Reclaim it once it outweighs all
    // that a compaction walks (the live text and every cell), so that the work of
    // compacting is paid for by the text written since the last time.
    if (arena_.size() - liveBytes_ > DeadBytesToReclaim())
        CompactArena();
    if (arena_.size() + text.size() > std::numeric_limits<std::uint32_t>::max())
        throw Error("The imported data is too large to hold");
    cell.offset = static_cast<std::uint32_t>(arena_.size());
    cell.length = static_cast<std::uint32_t>(text.size());
    arena_.append(text);
    liveBytes_ += text.size();
}

std::size_t StagingGrid::DeadBytesToReclaim() const
{
    return std::max<std::size_t>(1u << 20, liveBytes_ + cells_.size() * sizeof(CellText));
}

void StagingGrid::CompactArena()
{
    std::string compacted;
    // Room for the text that may die before the next compaction, so that the
    // arena does not grow and copy itself again in between.
    compacted.reserve(liveBytes_ + DeadBytesToReclaim());
    for (CellText& cell : cells_) {
        const std::uint32_t offset = static_cast<std::uint32_t>(compacted.size());
        compacted.append(arena_, cell.offset, cell.length);
        cell.offset = cell.length == 0 ? 0 : offset;
    }
    arena_ = std::move(compacted);
}

}  // namespace korvel
