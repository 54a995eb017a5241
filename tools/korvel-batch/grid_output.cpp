#include "grid_output.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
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

// Writes `text` at `out` with backslash, CR, LF and tab escaped; returns the end.
// The text is copied first and tested where it landed, in the output buffer
// whose slack makes the 16-byte tests safe; most cells need no escape.
char* WriteEscaped(char* out, std::string_view text)
{
    std::memcpy(out, text.data(), text.size());
    std::size_t escape = FindEscape({out, text.size()}, 0);
    if (escape == text.size())
        return out + text.size();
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

}  // namespace

void WriteGrid(const StagingGrid& grid, std::FILE* out)
{
    // One large buffer, written out whenever the next cell might not fit.
    std::size_t size = 1 << 20;
    std::unique_ptr<char[]> buffer(new char[size + kSlack]);
    char* p = buffer.get();
    auto flush = [&] {
        std::fwrite(buffer.get(), 1, static_cast<std::size_t>(p - buffer.get()), out);
        p = buffer.get();
    };
    for (int row = 1; row < grid.RowCount(); ++row) {
        for (int column = 0; column < StagingGrid::kColumnCount; ++column) {
            const std::string_view text = grid.Cell(column, row);
            // At its longest: every byte escaped, then the tab or line end, status digit and colon.
            const std::size_t longest = 2 * text.size() + 3;
            if (static_cast<std::size_t>(buffer.get() + size - p) < longest) {
                flush();
                if (longest > size) {
                    size = longest;
                    buffer.reset(new char[size + kSlack]);
                    p = buffer.get();
                }
            }
            *p++ = static_cast<char>('0' + grid.Status(column, row));
            *p++ = ':';
            p = WriteEscaped(p, text);
            *p++ = column + 1 < StagingGrid::kColumnCount ? '\t' : '\n';
        }
    }
    flush();
}

}  // namespace korvel::batch
