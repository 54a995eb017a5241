#pragma once

// What an export would do, worked out by the export's own steps on a scratch
// copy of the price list in memory (ScratchFileLayer), so that it says exactly
// what the real export will do and no file on disk changes: how many codes are
// added, how many records updated and untouched, and every field that an
// update really changes, old value and new.

#include <atomic>
#include <string>
#include <vector>

#include "export/export.h"

namespace korvel {

struct FieldChange {
    std::string code;    // the record's CODE
    std::string column;  // the price list column
    std::string before;  // the texts as the engine reads them (numbers in the column's form)
    std::string after;
};

struct MergePlan {
    MergeCounts counts;
    std::vector<FieldChange> changes;  // record by record in the order of the merge, columns in table order
};

// Fails as the export would, with its message. Another thread may set `*stop`
// to end it early: it then throws Error(kDryRunStoppedMessage) at its next file
// access (scratch_file.h).
MergePlan PlanExport(const StagingGrid& grid, const ExportRequest& request, const std::atomic<bool>* stop = nullptr);

}  // namespace korvel
