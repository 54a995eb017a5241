#include "import/staging_grid.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <limits>
#include <unordered_map>

#include "catalogue/catalogue.h"
#include "common/error.h"

namespace korvel {
namespace {

constexpr std::size_t kLargestTextRange = std::numeric_limits<std::uint32_t>::max();
// Dead text below this is left alone however small the grid: compacting a
// small grid again and again would cost more than the memory it gives back.
constexpr std::size_t kLeastDeadBytesToReclaim = std::size_t{1} << 20;

[[noreturn]] void ThrowTooLarge()
{
    throw Error("The imported data is too large to hold");
}

}  // namespace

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
        static_assert(csValid == 0, "new cells are zero bytes");
        cells_.resize(static_cast<std::size_t>(rows) * kColumnCount);
        allocatedRows_ = rows;
    }
    rowCount_ = rowCount;
}

void StagingGrid::Reserve(int rows)
{
    const std::size_t slots = static_cast<std::size_t>(rows) * kColumnCount;
    if (slots <= cells_.capacity())
        return;
    cells_.reserve(slots);
}

void StagingGrid::SetCell(int column, int row, std::string_view text)
{
    CellText& cell = cells_[Slot(column, row)];
    Forget(cell);
    Show(cell, 0, 0, false, false);
    // Rewriting cells leaves dead text behind. Reclaim it once it outweighs all
    // that a compaction walks (the live text and every cell), so that the work of
    // compacting is paid for by the text written since the last time.
    if (arena_.size() - liveBytes_ > DeadBytesToReclaim())
        Compact(false, sourceLength_);
    Show(cell, Append(text), text.size(), false, false);
    liveBytes_ += text.size();
}

StagingGrid::SharedText StagingGrid::AddSharedText(std::string_view text)
{
    const SharedText shared{Append(text), static_cast<std::uint32_t>(text.size())};
    liveBytes_ += text.size();
    return shared;
}

char* StagingGrid::AdoptSource(std::shared_ptr<char[]> bytes, std::size_t length)
{
    // At most the live arena text and the whole old source move into the new arena.
    if (length + liveBytes_ + sourceLength_ > kLargestTextRange)
        ThrowTooLarge();
    Compact(true, length);
    source_ = std::move(bytes);
    sourceLength_ = static_cast<std::uint32_t>(length);
    return source_.get();
}

std::uint32_t StagingGrid::Append(std::string_view text)
{
    if (sourceLength_ + arena_.size() + text.size() > kLargestTextRange)
        ThrowTooLarge();
    CheckCellLength(text.size());
    const auto offset = static_cast<std::uint32_t>(sourceLength_ + arena_.size());
    arena_.append(text);
    return offset;
}

std::size_t StagingGrid::DeadBytesToReclaim() const
{
    return std::max<std::size_t>(kLeastDeadBytesToReclaim, liveBytes_ + cells_.size() * sizeof(CellText));
}

void StagingGrid::Compact(bool withSource, std::size_t newSourceLength)
{
    std::string compacted;
    // Room for the text that may die before the next compaction, so that the
    // arena does not grow and copy itself again in between.
    compacted.reserve(liveBytes_ + DeadBytesToReclaim());
    std::unordered_map<std::uint32_t, std::uint32_t> sharedOffsets;  // old offset -> new
    for (CellText& cell : cells_) {
        if (cell.length == 0) {
            Show(cell, 0, 0, false, false);
            continue;
        }
        const bool inSource = cell.offset < sourceLength_;
        if (inSource && !withSource)
            continue;
        if (cell.shared) {
            const auto [found, added] = sharedOffsets.try_emplace(cell.offset, 0);
            if (!added) {
                cell.offset = found->second;
                continue;
            }
            found->second = static_cast<std::uint32_t>(newSourceLength + compacted.size());
        }
        const char* text = inSource ? source_.get() + cell.offset : arena_.data() + (cell.offset - sourceLength_);
        cell.offset = static_cast<std::uint32_t>(newSourceLength + compacted.size());
        compacted.append(text, cell.length);
        // A cell of the old source owns its copy from now on.
        if (inSource)
            cell.shared = 0;
    }
    arena_ = std::move(compacted);
    liveBytes_ = arena_.size();
}

void StagingGrid::ThrowCellTooLong()
{
    ThrowTooLarge();
}

void StagingGrid::RowWriter::SetCell(int column, int row, std::string_view text)
{
    CheckCellLength(text.size());
    CellText& cell = Take(column, row);
    if (arena_.size() + text.size() > kLargestTextRange)
        ThrowTooLarge();
    Show(cell, static_cast<std::uint32_t>(arena_.size()), text.size(), false, true);
    arena_.append(text);
    copied_.push_back(grid_.Slot(column, row));
}

void StagingGrid::Merge(RowWriter& writer)
{
    const std::size_t base = sourceLength_ + arena_.size();
    if (base + writer.arena_.size() > kLargestTextRange)
        ThrowTooLarge();
    // Only the cells it copied a text for, not every cell of its rows. A cell
    // it wrote again since shows another text, or was already moved.
    for (const std::size_t slot : writer.copied_) {
        CellText& cell = cells_[slot];
        if (cell.ofWriter) {
            cell.offset = static_cast<std::uint32_t>(cell.offset + base);
            cell.ofWriter = 0;
        }
    }
    arena_.append(writer.arena_);
    liveBytes_ = liveBytes_ + writer.arena_.size() - writer.deadBytes_;
    writer.arena_.clear();
    writer.deadBytes_ = 0;
    writer.copied_.clear();
}

StagingGrid::SavedRows StagingGrid::SaveRows(int first, int last) const
{
    SavedRows saved;
    saved.first = first;
    saved.allocatedRows = allocatedRows_;
    const std::size_t begin = static_cast<std::size_t>(first) * kColumnCount;
    const std::size_t end = static_cast<std::size_t>(std::max(first, std::min(last, allocatedRows_))) * kColumnCount;
    saved.cells.assign(cells_.begin() + static_cast<std::ptrdiff_t>(begin), cells_.begin() + static_cast<std::ptrdiff_t>(end));
    return saved;
}

void StagingGrid::RestoreRows(const SavedRows& saved)
{
    const std::size_t begin = static_cast<std::size_t>(saved.first) * kColumnCount;
    std::copy(saved.cells.begin(), saved.cells.end(), cells_.begin() + static_cast<std::ptrdiff_t>(begin));
    // Rows that had no room before come back as they began: empty.
    const std::size_t fresh = static_cast<std::size_t>(std::max(saved.first, saved.allocatedRows)) * kColumnCount;
    std::fill(cells_.begin() + static_cast<std::ptrdiff_t>(std::min(fresh, cells_.size())), cells_.end(), CellText{});
}

}  // namespace korvel
