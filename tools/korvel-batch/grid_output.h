#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "import/staging_grid.h"

namespace korvel::batch {

// Writes data rows 1 to row count - 1: per row the 30 cells separated by tabs,
// each as "<status digit>:<text>" with backslash, CR, LF and tab escaped
// (common/tab_escape.h).
void WriteGrid(const StagingGrid& grid, std::FILE* out);

}  // namespace korvel::batch
