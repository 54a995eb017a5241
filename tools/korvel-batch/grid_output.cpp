#include "grid_output.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <string>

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

void AppendEscaped(std::string& out, std::string_view text)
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
            out.append(text.data() + runStart, i - runStart);
            out += '\\';
            out += letter;
            runStart = i + 1;
        }
        ++i;
    }
    out.append(text.data() + runStart, text.size() - runStart);
}

}  // namespace

void WriteGrid(const StagingGrid& grid, std::FILE* out)
{
    constexpr std::size_t kFlushSize = 1 << 20;
    std::string buffer;
    buffer.reserve(kFlushSize + 65536);
    for (int row = 1; row < grid.RowCount(); ++row) {
        for (int column = 0; column < StagingGrid::kColumnCount; ++column) {
            if (column > 0)
                buffer += '\t';
            buffer += static_cast<char>('0' + grid.Status(column, row));
            buffer += ':';
            AppendEscaped(buffer, grid.Cell(column, row));
        }
        buffer += '\n';
        if (buffer.size() >= kFlushSize) {
            std::fwrite(buffer.data(), 1, buffer.size(), out);
            buffer.clear();
        }
    }
    std::fwrite(buffer.data(), 1, buffer.size(), out);
}

}  // namespace korvel::batch
