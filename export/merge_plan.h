#pragma once

// What an export would do, worked out by the export's own pass (merge_pass.h)
// over the price list as it is, with every write kept apart from the disk
// (ScratchFileLayer): the same converted records, the same key lookups and the
// same engine writes, so that it says exactly what the export will do while
// no file on disk changes. How many codes are added, how many records updated
// and untouched, and every field that an update really changes, old value
// and new.
//
// A merge that a crash interrupted is finished or undone on disk first, as
// every open of the price list does; where that cannot be done (no right to
// write there), the plan fails with the table's message rather than show a
// plan of a torn list.

#include <atomic>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "export/export.h"

namespace korvel {

struct FieldChange {
    std::string code;         // the record's CODE
    std::string column;       // the price list column
    // The texts as the engine reads them (numbers in the column's form); an unset flag is empty.
    std::string before;
    std::string after;
};

struct MergePlan {
    MergeCounts counts;
    std::vector<FieldChange> changes;  // record by record in the order of the merge, columns in table order
    // Rows with an automatic code that update an existing product
    // (CountAutomaticCodesAmong): numbered by the import, they replace a
    // product that has nothing to do with them.
    std::size_t automaticCodeUpdates = 0;
};

// Fails as the export would, with its message. Another thread may set `*stop`
// to end it early: it then throws DryRunStopped at its next file access
// (scratch_file.h). With `changed`, each change goes there as it is found
// and MergePlan::changes stays empty, so that memory does not grow with them.
MergePlan PlanExport(const StagingGrid& grid, const ExportRequest& request, const std::atomic<bool>* stop = nullptr,
                     const std::function<void(const FieldChange&)>& changed = {});

}  // namespace korvel
