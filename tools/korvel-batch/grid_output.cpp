#include "grid_output.h"

#include <string>

namespace korvel::batch {
namespace {

bool NeedsEscape(char c)
{
    return c == '\\' || c == '\r' || c == '\n' || c == '\t';
}

void AppendEscaped(std::string& out, std::string_view text)
{
    // Most cells need no escape: copy runs of plain bytes in one go.
    std::size_t runStart = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (!NeedsEscape(c))
            continue;
        out.append(text.data() + runStart, i - runStart);
        out += '\\';
        out += c == '\\' ? '\\' : c == '\r' ? 'r' : c == '\n' ? 'n' : 't';
        runStart = i + 1;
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
