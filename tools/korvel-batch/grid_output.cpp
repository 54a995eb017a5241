#include "grid_output.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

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

// True when one of the 8 bytes of `word` is a tab, LF, CR (all below 14) or a backslash.
bool WordMayNeedEscape(std::uint64_t word)
{
    constexpr std::uint64_t kOnes = 0x0101010101010101ull;
    constexpr std::uint64_t kHighBits = 0x8080808080808080ull;
    const std::uint64_t below14 = (word - kOnes * 14) & ~word & kHighBits;
    const std::uint64_t backslashes = word ^ (kOnes * '\\');
    const std::uint64_t isBackslash = (backslashes - kOnes) & ~backslashes & kHighBits;
    return (below14 | isBackslash) != 0;
}

// Writes `text` at `out` with backslash, CR, LF and tab escaped; returns the end.
char* WriteEscaped(char* out, std::string_view text)
{
    // Most cells need no escape: skip plain bytes eight at a time and copy runs in one go.
    std::size_t runStart = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        if (i + 8 <= text.size()) {
            std::uint64_t word;
            std::memcpy(&word, text.data() + i, sizeof word);
            if (!WordMayNeedEscape(word)) {
                i += 8;
                continue;
            }
        }
        const char letter = kEscapeLetter[static_cast<unsigned char>(text[i])];
        if (letter != 0) {
            std::memcpy(out, text.data() + runStart, i - runStart);
            out += i - runStart;
            *out++ = '\\';
            *out++ = letter;
            runStart = i + 1;
        }
        ++i;
    }
    std::memcpy(out, text.data() + runStart, text.size() - runStart);
    return out + (text.size() - runStart);
}

}  // namespace

void WriteGrid(const StagingGrid& grid, std::FILE* out)
{
    constexpr std::size_t kFlushSize = 1 << 20;
    std::vector<char> buffer(kFlushSize);
    std::size_t used = 0;
    for (int row = 1; row < grid.RowCount(); ++row) {
        // Room for the row at its longest: every byte escaped, plus status, colon and tab per cell.
        std::size_t longest = 1;
        for (int column = 0; column < StagingGrid::kColumnCount; ++column)
            longest += 2 * grid.Cell(column, row).size() + 3;
        if (used + longest > buffer.size()) {
            std::fwrite(buffer.data(), 1, used, out);
            used = 0;
            if (longest > buffer.size())
                buffer.resize(longest);
        }
        char* p = buffer.data() + used;
        for (int column = 0; column < StagingGrid::kColumnCount; ++column) {
            if (column > 0)
                *p++ = '\t';
            *p++ = static_cast<char>('0' + grid.Status(column, row));
            *p++ = ':';
            p = WriteEscaped(p, grid.Cell(column, row));
        }
        *p++ = '\n';
        used = static_cast<std::size_t>(p - buffer.data());
    }
    std::fwrite(buffer.data(), 1, used, out);
}

std::string EscapeText(std::string_view text)
{
    std::string escaped(text.size() * 2, '\0');
    escaped.resize(static_cast<std::size_t>(WriteEscaped(escaped.data(), text) - escaped.data()));
    return escaped;
}

}  // namespace korvel::batch
