#include "grid_output.h"

#include <string>

namespace korvel::batch {
namespace {

void AppendEscaped(std::string& out, std::string_view text)
{
    for (const char c : text) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\r': out += "\\r"; break;
        case '\n': out += "\\n"; break;
        case '\t': out += "\\t"; break;
        default: out += c;
        }
    }
}

}  // namespace

void WriteGrid(const StagingGrid& grid, std::FILE* out)
{
    std::string buffer;
    constexpr std::size_t kFlushSize = 1 << 20;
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
