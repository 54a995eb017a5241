#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "import/refused_values.h"
#include "import/staging_grid.h"

namespace korvel {

// The code numbers an automatic code may always take, from 1: twice the 64000
// data rows a grid was made for, so that numbering finds a free number for every
// row even where the file's own codes hold as many numbers.
inline constexpr std::size_t kLeastCodeNumbers = 128000;

// The import's state that lives as long as the main window: the staging grid
// with its statuses, the code-number flags of the last numbering run and the
// count of default codes taken since the last import or numbering began.
struct ImportState {
    StagingGrid grid;
    // The values the last import refused, in row then field order; each import
    // replaces them.
    std::vector<RefusedValue> refused;
    // Index = code number; entries 1 to kLeastCodeNumbers at least (entry 0
    // unused). Grows with the grid so that numbering a very large file never
    // leaves the array.
    std::vector<std::uint8_t> UsedCodes = std::vector<std::uint8_t>(kLeastCodeNumbers + 1, 0);
    std::int32_t MissingCodeCount = 0;
};

}  // namespace korvel
