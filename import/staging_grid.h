#pragma once

// The staging grid: the texts and outcomes of the imported rows, 30 columns in
// catalogue order. Row 0 is the header row with the captions; rows 1.. are data
// rows. The row count hides rows without clearing them: cells beyond it keep
// their texts and statuses for a later, longer import, as the grid on screen does.

#include <cassert>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/catalogue.h"
#include "import/cell_status.h"
#include "import/zeroed_allocator.h"

namespace korvel {

class StagingGrid {
private:
    // Texts live in the adopted source and in one arena after it, addressed as
    // one range: offsets below sourceLength_ are in the source, the rest in the
    // arena. A cell is an (offset, length) pair into that range, with its
    // status beside it, so a grid of 200000 rows costs 30 words a row, not 30
    // strings and a separate status table.
    struct CellText {
        std::uint32_t offset = 0;
        std::uint32_t length : 28 = 0;
        std::uint32_t status : 2 = csValid;
        std::uint32_t shared : 1 = 0;  // a shared text, which other cells may show too
        std::uint32_t ofWriter : 1 = 0;  // the offset is into a RowWriter's arena, until Merge
    };
    static_assert(sizeof(CellText) == 8);
    // The longest text a cell holds.
    static constexpr std::size_t kLongestCellText = (std::size_t{1} << 28) - 1;

public:
    // One column per product field; the placeholder has none.
    static constexpr int kColumnCount = kFieldCount;

    // A text the grid holds once and any number of cells show (a field's default).
    struct SharedText {
        std::uint32_t offset = 0;
        std::uint32_t length = 0;
    };

    // The header row holds the catalogue captions; the row count is 2 (the header
    // and one empty data row); every status is csValid.
    StagingGrid();
    StagingGrid(const StagingGrid&) = default;
    StagingGrid(StagingGrid&&) = default;
    // Into fresh storage, so that the room past the cells in use stays zero.
    StagingGrid& operator=(const StagingGrid& other) { return *this = StagingGrid(other); }
    StagingGrid& operator=(StagingGrid&&) = default;

    int RowCount() const { return rowCount_; }
    // At least 1. Growing makes room; shrinking only hides rows.
    void SetRowCount(int rowCount);
    // Room for `rows` rows, so that an import of known size does not move the
    // grid while it grows. Only a hint.
    void Reserve(int rows);

    // Column 0 to 29, row 0 to the greatest row count ever set - 1.
    std::string_view Cell(int column, int row) const
    {
        const CellText& cell = cells_[Slot(column, row)];
        if (cell.offset < sourceLength_)
            return {source_.get() + cell.offset, cell.length};
        return {arena_.data() + (cell.offset - sourceLength_), cell.length};
    }
    // Copies the text into the grid.
    void SetCell(int column, int row, std::string_view text);
    CellStatus Status(int column, int row) const { return static_cast<CellStatus>(cells_[Slot(column, row)].status); }
    void SetStatus(int column, int row, CellStatus status) { cells_[Slot(column, row)].status = status; }

    // Takes the bytes of an import file as the place where cells may show their
    // text without a copy (SetCellInSource). Texts of cells that showed the
    // previous source are copied first. Returns the bytes, which the import may
    // rewrite in place as long as no cell shows them yet. Throws korvel::Error
    // when the texts together would pass 4 GiB.
    char* AdoptSource(std::shared_ptr<char[]> bytes, std::size_t length);
    // `text` lies inside the adopted source; the status is written with it, in
    // one write. Throws korvel::Error when it is longer than a cell holds.
    void SetCellInSource(int column, int row, std::string_view text, CellStatus status)
    {
        assert(text.empty() || (text.data() >= source_.get() && text.data() + text.size() <= source_.get() + sourceLength_));
        CheckCellLength(text.size());
        CellText& cell = cells_[Slot(column, row)];
        Forget(cell);
        cell = {static_cast<std::uint32_t>(text.data() - source_.get()), static_cast<std::uint32_t>(text.size()), status, 0, 0};
    }
    // Holds `text` once for SetSharedCell and RowWriter::SetSharedCell.
    SharedText AddSharedText(std::string_view text);
    // The status is written with the text, in one write.
    void SetSharedCell(int column, int row, SharedText text, CellStatus status)
    {
        CellText& cell = cells_[Slot(column, row)];
        Forget(cell);
        cell = {text.offset, text.length, status, 1, 0};
    }

    // Writes the cells of its own rows while other writers, on other threads,
    // write other rows of the same grid: texts it must copy go into an arena of
    // its own, and nothing it does touches what the grid shares, until the grid
    // takes its texts with Merge once its thread has ended. Every text it is
    // given must outlive it. The grid's row count must already cover its rows,
    // and only writers may change the grid meanwhile.
    class RowWriter {
    public:
        explicit RowWriter(StagingGrid& grid) : grid_(grid) {}

        int RowCount() const { return grid_.RowCount(); }
        // A cell of its rows as it wrote it, before the merge as after.
        std::string_view Cell(int column, int row) const
        {
            const CellText& cell = grid_.cells_[grid_.Slot(column, row)];
            if (cell.ofWriter)
                return {arena_.data() + cell.offset, cell.length};
            return grid_.Cell(column, row);
        }

        void SetStatus(int column, int row, CellStatus status) { grid_.SetStatus(column, row, status); }
        void SetCell(int column, int row, std::string_view text);
        void SetCellInSource(int column, int row, std::string_view text)
        {
            SetCellInSource(column, row, text, grid_.Status(column, row));
        }
        void SetCellInSource(int column, int row, std::string_view text, CellStatus status)
        {
            CheckCellLength(text.size());
            CellText& cell = Take(column, row);
            cell = {static_cast<std::uint32_t>(text.data() - grid_.source_.get()), static_cast<std::uint32_t>(text.size()),
                    status, 0, 0};
        }
        void SetSharedCell(int column, int row, SharedText text)
        {
            SetSharedCell(column, row, text, grid_.Status(column, row));
        }
        void SetSharedCell(int column, int row, SharedText text, CellStatus status)
        {
            CellText& cell = Take(column, row);
            cell = {text.offset, text.length, status, 1, 0};
        }

    private:
        friend class StagingGrid;
        CellText& Take(int column, int row)
        {
            CellText& cell = grid_.cells_[grid_.Slot(column, row)];
            // An import mostly writes cells that were empty, which have nothing to count.
            if (cell.length != 0 && (cell.ofWriter || (!cell.shared && cell.offset >= grid_.sourceLength_)))
                deadBytes_ += cell.length;
            return cell;
        }

        StagingGrid& grid_;
        std::string arena_;
        std::size_t deadBytes_ = 0;      // of the grid's arena and of its own, that its writes left unshown
        std::vector<std::size_t> copied_;  // the cells it gave a text of its arena, for Merge
    };

    // Takes the texts of a writer whose thread has ended into the arena.
    void Merge(RowWriter& writer);

    // The cells and statuses of rows `first` up to, not including, `last`, as
    // they are now, so that a writer's work can be undone.
    struct SavedRows {
        int first = 0;
        int allocatedRows = 0;  // rows at or beyond it had no room yet
        std::vector<CellText> cells;
    };
    SavedRows SaveRows(int first, int last) const;
    // Puts saved rows back; rows that had no room when they were saved become empty.
    void RestoreRows(const SavedRows& saved);

private:
    std::size_t Slot(int column, int row) const
    {
        assert(column >= 0 && column < kColumnCount && row >= 0 && row < allocatedRows_);
        return static_cast<std::size_t>(row) * kColumnCount + static_cast<std::size_t>(column);
    }
    // Points the cell at a text; its status stays.
    static void Show(CellText& cell, std::uint32_t offset, std::size_t length, bool shared, bool ofWriter)
    {
        cell.offset = offset;
        cell.length = static_cast<std::uint32_t>(length);
        cell.shared = shared;
        cell.ofWriter = ofWriter;
    }
    static void CheckCellLength(std::size_t length)
    {
        if (length > kLongestCellText) [[unlikely]]
            ThrowCellTooLong();
    }
    [[noreturn]] static void ThrowCellTooLong();
    // A text this cell alone held in the arena is dead from now on.
    void Forget(const CellText& cell)
    {
        if (!cell.shared && cell.offset >= sourceLength_)
            liveBytes_ -= cell.length;
    }
    std::uint32_t Append(std::string_view text);
    // Dead arena bytes worth a compaction: at least all that it walks (the live
    // text and every cell), so that its work is paid for by the text written
    // since the last one and reclaiming stays amortised constant per byte.
    std::size_t DeadBytesToReclaim() const;
    // Copies every text that a cell shows in the arena (and, with
    // `withSource`, in the source) into a new arena placed after
    // `newSourceLength` bytes of source.
    void Compact(bool withSource, std::size_t newSourceLength);

    int rowCount_ = 0;
    int allocatedRows_ = 0;
    // Row-major: row * kColumnCount + column. Room past the rows in use is
    // zero, an empty valid cell, so growing writes nothing.
    std::vector<CellText, ZeroedAllocator<CellText>> cells_;
    std::shared_ptr<char[]> source_;  // shared by copies of the grid; never changed once cells show it
    std::uint32_t sourceLength_ = 0;
    std::string arena_;
    std::size_t liveBytes_ = 0;  // arena bytes that a cell still shows (shared texts count once)
};

}  // namespace korvel
