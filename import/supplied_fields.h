#pragma once

// Which fields an import took from its file, and which it filled from the
// default values only. A field ticked for replacement that the file does not
// supply would overwrite every existing product's value with the default.

#include <array>
#include <vector>

#include "catalogue/catalogue.h"
#include "import/staging_grid.h"

namespace korvel {

// Entry f is true when at least one data row holds a value of field f that
// came from the file (status csValid). A field whose slot is unticked or
// absent, or whose every value was empty or refused, is not supplied.
std::array<bool, kFieldCount> SuppliedFields(const StagingGrid& grid);

// The fields ticked in `replace` that `supplied` lacks, in catalogue order.
// Code is never among them: it is the key the merge matches on, and ticking
// it changes nothing.
std::vector<int> DefaultOnlyReplacedFields(const std::array<bool, kFieldCount>& supplied,
                                           const std::array<bool, kFieldCount>& replace);

}  // namespace korvel
