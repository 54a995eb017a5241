/*
 * Collects the product codes of a price list's product table. ReadPriceListCodes locates the
 * folder of a configured position, opens the table read-only with its CODE tag and passes it to
 * ReadProductCodes, which scans every record.
 */
#include "export/price_list_codes.h"

#include <optional>

#include "dbase/query_names.h"
#include "export/price_list_layout.h"
#include "export/price_list_locations.h"

namespace korvel {

ProductCodes ReadProductCodes(const dbase::Table& priceList)
{
    ProductCodes codes;
    // Without the column no row can match; the export says what is wrong.
    const std::optional<std::size_t> codeField = dbase::FindFieldIgnoringCase(priceList.Fields(), kCodeTag);
    if (!codeField)
        return codes;
    // Record numbers run from 1 through RecordCount inclusive, and deleted records are skipped, so
    // an empty table gives no codes.
    for (std::uint32_t record = 1; record <= priceList.RecordCount(); ++record)
        if (!priceList.IsDeleted(record))
            codes.insert(priceList.GetText(record, *codeField));
    return codes;
}

ProductCodes ReadPriceListCodes(const std::filesystem::path& programFolder, int position)
{
    // This throws before anything is opened when the host configuration does not name `position`.
    const std::filesystem::path folder = FindPriceListFolders(programFolder, position).priceList;
    const auto priceList =
        dbase::Table::Open(dbase::RealFileLayer(), folder, kPriceListTableFile, kCodeTag, dbase::Access::ReadOnly);
    ProductCodes codes = ReadProductCodes(*priceList);
    priceList->Close();
    return codes;
}

}  // namespace korvel
