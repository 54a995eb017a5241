#pragma once

// The merge of an export in one keyed pass over the price list's tag CODE.
//
// What it does is what the import table, the merge query and the two keyed
// copies did, without storing a row anywhere but in the price list:
//   - The merge query's text is built as ever (merge_query.h) and the engine
//     plans it (dbase::PlanJoinQuery): which column comes from the import side
//     (t1, ticked) and which from the price list (t2, unticked). The mapping
//     list is resolved for both copies with the keyed copy's checks.
//   - The grid's rows are taken in the order of the import table's tag CODE
//     (their codes' keys; rows with equal codes in grid order), as the second
//     copy read the import table.
//   - Of the rows with one code, the first took the query's last row for that
//     code in the first copy, when the price list holds the code: each ticked
//     field from the last of those grid rows, each unticked field from the
//     last live record of the price list with that code (in record order).
//     Every other row keeps its own values.
//   - Each row, in that order, is converted into the import table's record
//     layout (import_table.h) and looked up in the price list by the key its
//     code gives: the first live record found is updated in every mapped
//     column, else a record is appended with all of them. A field that came
//     from the record being updated itself is left as it is stored.
// So repeated codes behave as they did: a code on several grid rows updates
// (or first appends, then updates) one record row after row, the last row
// leaving all 30 of its values; a code on several records of the price list
// is merged into the first one found by the tag, taking its unticked values
// from the last one.
//
// A row that cannot be converted fails the whole merge as the filling of the
// import table did: when anything fails, the first grid row (in grid order)
// that does not convert, or whose code repeats one in a unique tag CODE of the
// import table, is what is reported.
//
// Errors: korvel::Error with the messages of the conversions, the query
// (dbase::PlanJoinQuery), the keyed copy (dbase::ResolveMappings) and the
// price list's table. WorkStopped thrown by a progress callback goes on as it is.

#include <array>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "catalogue/catalogue.h"
#include "dbase/row_progress.h"
#include "dbase/table.h"
#include "export/export.h"
#include "export/import_table.h"
#include "import/staging_grid.h"

namespace korvel {

struct MergePass {
    const StagingGrid& grid;
    ImportTable& importTable;
    dbase::Table& priceList;  // opened for writing with the tag CODE active
    const std::array<bool, kFieldCount>& replace;
    char decimalSeparator = '.';
    dbase::RowProgress codesRead;  // rows whose code was read, of all data rows
    dbase::RowProgress merged;     // rows merged, of all data rows
    // Told after each update of a record, with the record's bytes before and after it.
    std::function<void(std::uint32_t record, std::string_view before, std::string_view after)> recordUpdated;
};

// The counts of the merge (MergeCounts without the backup).
MergeCounts RunMergePass(const MergePass& pass);

}  // namespace korvel
