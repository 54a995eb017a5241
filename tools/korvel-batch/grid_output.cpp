#include "grid_output.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <string_view>

#include "common/helper_thread.h"
#include "common/semaphore.h"
#include "common/tab_escape.h"

namespace korvel::batch {
namespace {

// Formatted rows, in a buffer that keeps its room from block to block.
class Block {
public:
    void Clear() { size_ = 0; }
    // Room for `bytes` more bytes.
    char* Room(std::size_t bytes)
    {
        if (capacity_ < size_ + bytes) {
            const std::size_t grown = std::max(2 * capacity_, size_ + bytes);
            std::unique_ptr<char[]> larger(new char[grown]);
            if (size_ != 0)  // the first block has no bytes (and no buffer) yet
                std::memcpy(larger.get(), bytes_.get(), size_);
            bytes_ = std::move(larger);
            capacity_ = grown;
        }
        return bytes_.get() + size_;
    }
    void Used(char* end) { size_ = static_cast<std::size_t>(end - bytes_.get()); }
    void WriteTo(std::FILE* out) const { std::fwrite(bytes_.get(), 1, size_, out); }

private:
    std::unique_ptr<char[]> bytes_;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

// Rows [first, last) in the printed form, in one pass over the cells.
void FormatRows(const StagingGrid& grid, int first, int last, Block& block)
{
    // Room for a cell of under 16 bytes at its longest: a status digit, a
    // colon, every byte escaped and a tab or the line end.
    constexpr std::size_t kShortCellRoom = 3 + 2 * (kShortEscapedText - 1);
    constexpr std::size_t kShortRowRoom = StagingGrid::kColumnCount * kShortCellRoom;
    block.Clear();
    for (int row = first; row < last; ++row) {
        // Room for the row as if every cell were short; a long cell makes room
        // for itself and again for a whole short row, so the cells after it fit.
        char* p = block.Room(kShortRowRoom);
        for (int column = 0; column < StagingGrid::kColumnCount; ++column) {
            const CellStatus status = grid.Status(column, row);
            const std::string_view text = grid.Cell(column, row);
            *p++ = static_cast<char>('0' + status);
            *p++ = ':';
            if (text.size() < kShortEscapedText) {
                p = WriteEscapedShort(p, text.data(), text.size());
            } else {
                block.Used(p);
                p = WriteEscapedLong(block.Room(2 * text.size() + kShortRowRoom), text.data(), text.size());
            }
            *p++ = '\t';
        }
        p[-1] = '\n';
        block.Used(p);
    }
}

}  // namespace

void WriteGrid(const StagingGrid& grid, std::FILE* out)
{
    // The rows go out in blocks: this thread formats and writes the even blocks,
    // a helper formats each odd block meanwhile, which this thread writes in
    // its turn, so the output is the same whatever the timing.
    constexpr int kBlockRows = 512;
    const int rows = grid.RowCount();
    Block mine;
    Block helpers;
    Semaphore helperBlockReady;
    Semaphore helperBufferFree;  // may be released once more on an error
    std::exception_ptr helperFailure;
    std::atomic<bool> stopping = false;
    const HelperThread helper([&] {
        for (int first = 1 + kBlockRows; first < rows && !stopping; first += 2 * kBlockRows) {
            try {
                FormatRows(grid, first, std::min(rows, first + kBlockRows), helpers);
            } catch (...) {
                helperFailure = std::current_exception();
                helperBlockReady.Release();
                return;
            }
            helperBlockReady.Release();
            helperBufferFree.Acquire();
        }
    });
    try {
        for (int first = 1; first < rows; first += 2 * kBlockRows) {
            FormatRows(grid, first, std::min(rows, first + kBlockRows), mine);
            mine.WriteTo(out);
            if (first + kBlockRows < rows) {
                helperBlockReady.Acquire();
                if (helperFailure)
                    std::rethrow_exception(helperFailure);
                helpers.WriteTo(out);
                helperBufferFree.Release();
            }
        }
    } catch (...) {
        // Let the helper end before the error goes on.
        stopping = true;
        helperBufferFree.Release();
        throw;
    }
}

}  // namespace korvel::batch
