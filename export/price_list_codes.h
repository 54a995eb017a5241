#pragma once

// The codes of a price list's products, which decide whether an imported row
// adds a product or updates one. Nothing here writes to the price list.

#include <filesystem>

#include "dbase/table.h"
#include "import/automatic_codes.h"

namespace korvel {

// The CODE of every live record of `priceList`, trailing blanks removed;
// none when it has no column CODE.
ProductCodes ReadProductCodes(const dbase::Table& priceList);

// The codes of the price list at `position`, opened for reading with its tag
// CODE as the export opens it, so a merge that a crash interrupted is finished or undone
// first. Throws korvel::Error with the message of locating or opening the
// price list, as the export would.
ProductCodes ReadPriceListCodes(const std::filesystem::path& programFolder, int position);

}  // namespace korvel
