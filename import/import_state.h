#pragma once

#include <cstdint>
#include <vector>

#include "import/refused_values.h"
#include "import/staging_grid.h"

namespace korvel {

// The import's state that lives as long as the main window: the staging grid
// with its statuses, the code-number flags of the last numbering run and the
// count of default codes taken since the last import or numbering began.
struct ImportState {
    StagingGrid grid;
    // The values the last import refused, in row then field order; each import
    // replaces them.
    std::vector<RefusedValue> refused;
    // Index = code number; entries 1 to 128000 at least (entry 0 unused). Grows
    // with the grid so that numbering a very large file never leaves the array.
    std::vector<std::uint8_t> UsedCodes = std::vector<std::uint8_t>(128001, 0);
    std::int32_t MissingCodeCount = 0;
};

}  // namespace korvel
