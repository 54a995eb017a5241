#include "grid_output.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <semaphore>
#include <thread>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace korvel::batch {
namespace {

// The letter written after a backslash for each byte that needs one, else 0.
constexpr std::array<char, 256> kEscapeLetter = [] {
    std::array<char, 256> letters{};
    letters['\\'] = '\\';
    letters['\r'] = 'r';
    letters['\n'] = 'n';
    letters['\t'] = 't';
    return letters;
}();

// Bytes after the buffer's room that a 16-byte test may read.
constexpr std::size_t kSlack = 16;

// Position of the first byte of text[from..] that needs an escape, or the text's
// size. Up to 15 bytes past the text's end must be readable.
std::size_t FindEscape(std::string_view text, std::size_t from)
{
#if defined(__SSE2__)
    for (; from < text.size(); from += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + from));
        const __m128i found =
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\\')), _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\t'))),
                         _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\r')), _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\n'))));
        if (const int mask = _mm_movemask_epi8(found); mask != 0)
            return std::min(text.size(), from + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask))));
    }
    return text.size();
#else
    while (from < text.size() && kEscapeLetter[static_cast<unsigned char>(text[from])] == 0)
        ++from;
    return from;
#endif
}

// Copies `size` bytes from `from` to `to`. Most cells are short: up to 16 bytes
// take two overlapping moves of a fixed size, not a call.
void CopyCell(char* to, const char* from, std::size_t size)
{
    const auto copyOverlapping = [&]<std::size_t kWidth>() {
        char head[kWidth];
        char tail[kWidth];
        std::memcpy(head, from, kWidth);
        std::memcpy(tail, from + size - kWidth, kWidth);
        std::memcpy(to, head, kWidth);
        std::memcpy(to + size - kWidth, tail, kWidth);
    };
    if (size > 16) {
        std::memcpy(to, from, size);
    } else if (size >= 8) {
        copyOverlapping.template operator()<8>();
    } else if (size >= 4) {
        copyOverlapping.template operator()<4>();
    } else if (size != 0) {
        to[0] = from[0];
        to[size / 2] = from[size / 2];
        to[size - 1] = from[size - 1];
    }
}

// WriteEscaped from the first byte that needs an escape on, which is at `escape`
// in both `text` and its copy at `out`.
char* WriteEscapedFrom(char* out, std::string_view text, std::size_t escape)
{
    out += escape;
    for (;;) {
        *out++ = '\\';
        *out++ = kEscapeLetter[static_cast<unsigned char>(text[escape])];
        const std::size_t runStart = escape + 1;
        std::memcpy(out, text.data() + runStart, text.size() - runStart);
        escape = runStart + FindEscape({out, text.size() - runStart}, 0);
        out += escape - runStart;
        if (escape == text.size())
            return out;
    }
}

// Writes `text` at `out` with backslash, CR, LF and tab escaped; returns the end.
// The text is copied first and tested where it landed, in the output buffer
// whose slack makes the 16-byte tests safe. Most cells need no escape: they
// take this short path, small enough to sit in the caller's loop.
char* WriteEscaped(char* out, std::string_view text)
{
    if (text.empty())  // an empty view may hold no address at all
        return out;
    CopyCell(out, text.data(), text.size());
    const std::size_t escape = FindEscape({out, text.size()}, 0);
    if (escape == text.size())
        return out + text.size();
    return WriteEscapedFrom(out, text, escape);
}

// Formatted rows, in a buffer that keeps its room from block to block.
class Block {
public:
    void Clear() { size_ = 0; }
    // Room for `bytes` more bytes and the slack of the escape test.
    char* Room(std::size_t bytes)
    {
        if (capacity_ < size_ + bytes + kSlack) {
            const std::size_t grown = std::max(2 * capacity_, size_ + bytes + kSlack);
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

// Rows [first, last) in the printed form.
void FormatRows(const StagingGrid& grid, int first, int last, Block& block)
{
    block.Clear();
    std::array<std::string_view, StagingGrid::kColumnCount> cells;
    for (int row = first; row < last; ++row) {
        // Room for the row at its longest: per cell a status digit, a colon,
        // every byte escaped and a tab or the line end.
        std::size_t longest = 0;
        for (int column = 0; column < StagingGrid::kColumnCount; ++column) {
            cells[static_cast<std::size_t>(column)] = grid.Cell(column, row);
            longest += 2 * cells[static_cast<std::size_t>(column)].size() + 3;
        }
        char* p = block.Room(longest);
        for (int column = 0; column < StagingGrid::kColumnCount; ++column) {
            *p++ = static_cast<char>('0' + grid.Status(column, row));
            *p++ = ':';
            p = WriteEscaped(p, cells[static_cast<std::size_t>(column)]);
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
    std::binary_semaphore helperBlockReady(0);
    std::counting_semaphore<2> helperBufferFree(0);  // may be released once more on an error
    std::exception_ptr helperFailure;
    std::atomic<bool> stopping = false;
    std::jthread helper([&] {
        for (int first = 1 + kBlockRows; first < rows && !stopping; first += 2 * kBlockRows) {
            try {
                FormatRows(grid, first, std::min(rows, first + kBlockRows), helpers);
            } catch (...) {
                helperFailure = std::current_exception();
                helperBlockReady.release();
                return;
            }
            helperBlockReady.release();
            helperBufferFree.acquire();
        }
    });
    try {
        for (int first = 1; first < rows; first += 2 * kBlockRows) {
            FormatRows(grid, first, std::min(rows, first + kBlockRows), mine);
            mine.WriteTo(out);
            if (first + kBlockRows < rows) {
                helperBlockReady.acquire();
                if (helperFailure)
                    std::rethrow_exception(helperFailure);
                helpers.WriteTo(out);
                helperBufferFree.release();
            }
        }
    } catch (...) {
        // Let the helper end before the error goes on.
        stopping = true;
        helperBufferFree.release();
        throw;
    }
}

std::string EscapeText(std::string_view text)
{
    std::string escaped(text.size() * 2 + kSlack, '\0');  // WriteEscaped tests 16 bytes at a time
    escaped.resize(static_cast<std::size_t>(WriteEscaped(escaped.data(), text) - escaped.data()));
    return escaped;
}

}  // namespace korvel::batch
