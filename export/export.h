#pragma once

// The export: the staging grid merged into the chosen price list. A code new to
// the price list is appended with all 30 values; an existing code is updated in
// exactly the ticked fields; every other record stays as it was.
//
// The steps, in order:
//   1. The price list's folder from the chosen position; a position that the
//      host configuration does not name is refused before anything is touched.
//   2. The price list table Korvtbl is opened for writing with its tag CODE.
//      Taking it first makes a second export into the same price list fail here
//      ("... is in use"), before it touches the first one's import table.
//   3. A fresh import table: what an earlier run left of KVT (its journal
//      included) is removed, and the template's three files are copied in.
//   4. The import table is opened with its tag CODE and checked against its 30
//      declared columns.
//   5. Every data row of the grid becomes one import table row, each cell
//      through its conversion.
//   6. The merge query joins both tables on the code, taking ticked fields from
//      the import table and the others from the price list.
//   7. The query's rows go back into the import table (append-or-update by CODE),
//      so each import row whose code is in the price list holds the merged record.
//   8. Inside one transaction of the price list, the import table goes into the
//      price list (append-or-update by CODE); the transaction commits.
//   9. The files as they were before step 8 are kept in a new backup
//      generation (before step 8, synced), and the files as the export left
//      them are recorded there after the commit, so that UndoLastExport can
//      put them back.
//  10. Both tables are closed and the import table is deleted.
//
// All or nothing: a failure at any step leaves the price list's files byte for
// byte as they were (step 8 rolls back; a crash inside it is undone at the next
// open), closes both tables and removes the import table files this export
// made; the error propagates with its message. Nothing stays open, so a second
// export on the same grid starts clean.
//
// Progress and cancel (export_progress.h): a cancel requested before the commit
// of step 8 ends the export as a failure does, with ExportCancelled; from the
// commit on, the export runs to its end.

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string_view>
#include <vector>

#include "catalogue/catalogue.h"
#include "dbase/file_layer.h"
#include "export/export_progress.h"
#include "export/price_list_backup.h"
#include "import/staging_grid.h"

namespace korvel {

inline constexpr std::string_view kProcessFinishedMessage = "Process Finished";

struct ExportRequest {
    std::filesystem::path programFolder;
    int position = 0;  // the chosen price list
    std::array<bool, kFieldCount> replace = AllTicked();  // fields updated in existing records
    char decimalSeparator = '.';
    // Generations of the price list's files kept before exports for undoing
    // them (price_list_backup.h); 0 keeps none.
    int backupGenerations = kDefaultBackupGenerations;

    static constexpr std::array<bool, kFieldCount> AllTicked()
    {
        std::array<bool, kFieldCount> all{};
        all.fill(true);
        return all;
    }
};

struct MergeCounts {
    std::size_t added = 0;      // records appended to the price list
    std::size_t updated = 0;    // rows that updated a record (a record updated twice counts twice)
    std::size_t untouched = 0;  // live records of the price list that no row updated
    // The records of the price list as it was that rows updated, each once, in
    // the order of their first update.
    std::vector<std::uint32_t> updatedRecords;
};

// Runs the steps above through `files`, telling `monitor`. Throws
// korvel::Error with the message for the user (ExportCancelled when cancelled).
MergeCounts ExportToPriceList(const StagingGrid& grid, const ExportRequest& request,
                              dbase::FileLayer& files = dbase::RealFileLayer(), const ExportMonitor& monitor = {});

// Puts the chosen price list back as it was before its newest export, all or
// nothing. Refused, with a message and nothing changed, when no export of it
// was kept, when the price list has changed since that export, or when it is
// in use.
void UndoLastExport(const std::filesystem::path& programFolder, int position,
                    dbase::FileLayer& files = dbase::RealFileLayer());

}  // namespace korvel
