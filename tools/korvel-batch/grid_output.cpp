#include "grid_output.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <semaphore>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "common/helper_thread.h"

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

#if defined(__SSE2__)
// One bit per byte of `bytes` that may need an escape: tab, LF, CR and
// backslash, and VT and FF too, which lie among them. Three compares instead
// of four; every hit is looked up again before it is escaped.
unsigned MayEscapeMask(__m128i bytes)
{
    // Tab to CR as one unsigned range, which leaves out the zero byte.
    const __m128i fromTab = _mm_sub_epi8(bytes, _mm_set1_epi8('\t'));
    const __m128i control = _mm_cmpeq_epi8(_mm_min_epu8(fromTab, _mm_set1_epi8('\r' - '\t')), fromTab);
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(control, _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\\')))));
}
#endif

// Whether a byte of `head` or `tail` may need an escape; a zero byte never does.
bool MayEscape(std::uint64_t head, std::uint64_t tail)
{
#if defined(__SSE2__)
    return MayEscapeMask(_mm_set_epi64x(static_cast<long long>(tail), static_cast<long long>(head))) != 0;
#else
    for (int shift = 0; shift < 64; shift += 8) {
        if (kEscapeLetter[(head >> shift) & 0xFF] != 0 || kEscapeLetter[(tail >> shift) & 0xFF] != 0)
            return true;
    }
    return false;
#endif
}

// Writes `size` bytes of `text` escaped, one byte at a time: the rare short
// text that holds an escape, and the end of a long one after an escape there.
[[gnu::cold, gnu::noinline]] char* WriteEscapedBytes(char* out, const char* text, std::size_t size)
{
    for (std::size_t i = 0; i < size; ++i) {
        const char letter = kEscapeLetter[static_cast<unsigned char>(text[i])];
        if (letter != 0) {
            *out++ = '\\';
            *out++ = letter;
        } else {
            *out++ = text[i];
        }
    }
    return out;
}

// A text of up to 15 bytes. Two overlapping loads of a fixed width cover it;
// they are tested for escapes as they are, in registers, and stored again
// overlapping, so nothing outside the text is read and no store is read back.
// Most cells take this path: it sits in the caller's loop, without a call.
[[gnu::always_inline]] inline char* WriteShort(char* out, const char* text, std::size_t size)
{
    if (size >= 8) {
        std::uint64_t head;
        std::uint64_t tail;
        std::memcpy(&head, text, 8);
        std::memcpy(&tail, text + size - 8, 8);
        if (MayEscape(head, tail)) [[unlikely]]
            return WriteEscapedBytes(out, text, size);
        std::memcpy(out, &head, 8);
        std::memcpy(out + size - 8, &tail, 8);
    } else if (size >= 4) {
        std::uint32_t head;
        std::uint32_t tail;
        std::memcpy(&head, text, 4);
        std::memcpy(&tail, text + size - 4, 4);
        if (MayEscape(head, tail)) [[unlikely]]
            return WriteEscapedBytes(out, text, size);
        std::memcpy(out, &head, 4);
        std::memcpy(out + size - 4, &tail, 4);
    } else if (size != 0) {  // an empty text may hold no address at all
        const char first = text[0];
        const char middle = text[size / 2];
        const char last = text[size - 1];
        if ((kEscapeLetter[static_cast<unsigned char>(first)] | kEscapeLetter[static_cast<unsigned char>(middle)] |
             kEscapeLetter[static_cast<unsigned char>(last)]) != 0) [[unlikely]]
            return WriteEscapedBytes(out, text, size);
        out[0] = first;
        out[size / 2] = middle;
        out[size - 1] = last;
    }
    return out + size;
}

// A text of 16 bytes or more, in 16-byte chunks tested in registers.
[[gnu::always_inline]] inline char* WriteLong(char* out, const char* text, std::size_t size)
{
#if defined(__SSE2__)
    const char* const end = text + size;
    const char* plainFrom = text;  // [plainFrom, text) lies just before `out` as it is
    // The bytes before the first hit are out; the hit and any that follow it
    // at once (a CR LF) are written here, without loading the chunk again.
    const auto writeHits = [&](unsigned hits) {
        const auto plain = static_cast<unsigned>(__builtin_ctz(hits));
        out += plain;
        text += plain;
        hits >>= plain;
        do {
            const char letter = kEscapeLetter[static_cast<unsigned char>(*text)];
            if (letter != 0) {
                *out++ = '\\';
                *out++ = letter;
                plainFrom = text + 1;
            } else {  // VT or FF, written as it is
                *out++ = *text;
            }
            ++text;
            hits >>= 1;
        } while ((hits & 1) != 0);
    };
    for (;;) {
        while (end - text >= 16) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text));
            // The room holds every byte escaped, so these 16 fit even past a hit.
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out), bytes);
            if (const unsigned hits = MayEscapeMask(bytes); hits != 0) {
                writeHits(hits);
            } else {
                text += 16;
                out += 16;
            }
        }
        if (text == end)
            return out;
        // The last chunk ends at the text's end, so no byte past it is read.
        // It overlaps bytes already written, which may be stored again as long
        // as none of them was escaped; else the few bytes left go one by one.
        const auto overlap = static_cast<std::size_t>(16 - (end - text));
        if (text - overlap < plainFrom)
            return WriteEscapedBytes(out, text, static_cast<std::size_t>(end - text));
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(end - 16));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out - overlap), bytes);
        const unsigned hits = MayEscapeMask(bytes) >> overlap;
        if (hits == 0)
            return out + (end - text);
        writeHits(hits);
    }
#else
    return WriteEscapedBytes(out, text, size);
#endif
}

// Writes `text` at `out` with backslash, CR, LF and tab escaped; returns the
// end. At most twice the text's size is written, and only the text is read.
char* WriteEscaped(char* out, std::string_view text)
{
    if (text.size() < 16)
        return WriteShort(out, text.data(), text.size());
    return WriteLong(out, text.data(), text.size());
}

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
    constexpr std::size_t kShortCellRoom = 3 + 2 * 15;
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
            if (text.size() < 16) {
                p = WriteShort(p, text.data(), text.size());
            } else {
                block.Used(p);
                p = WriteLong(block.Room(2 * text.size() + kShortRowRoom), text.data(), text.size());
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
    std::binary_semaphore helperBlockReady(0);
    std::counting_semaphore<2> helperBufferFree(0);  // may be released once more on an error
    std::exception_ptr helperFailure;
    std::atomic<bool> stopping = false;
    const HelperThread helper([&] {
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
    std::string escaped(text.size() * 2, '\0');  // every byte escaped at most
    escaped.resize(static_cast<std::size_t>(WriteEscaped(escaped.data(), text) - escaped.data()));
    return escaped;
}

}  // namespace korvel::batch
