#pragma once

// The export: the staging grid merged into the chosen price list. A code new to
// the price list is appended with all 30 values; an existing code is updated in
// exactly the ticked fields; every other record stays as it was.
//
// The steps, in order:
//   1. The price list's folder from the chosen position; a position that the
//      host configuration does not name is refused before anything is touched.
//   2. The price list table Korvtbl is opened for writing with its tag CODE
//      (an earlier merge that a crash interrupted is finished or undone
//      first). Taking it first makes a second export into the same price
//      list fail here ("... is in use").
//   3. The import table is made from the template "Db-d/KVT.*" and checked
//      against its 30 declared columns, in memory (import_table.h): unlike a
//      copy in the price list's folder, nothing of it can be left there, and
//      no other program ever sees it. Files of an import table that earlier
//      versions left in the price list's folder are removed.
//   4. With backups kept, a new generation folder for this export
//      (price_list_backup.h).
//   5. Inside one transaction of the price list, the grid is merged in one
//      keyed pass (merge_pass.h): the merge query is planned, each row is
//      converted once into the import table's layout and appended or
//      updated through the tag CODE. Repeated codes: merge_pass.h.
//   6. The transaction commits: the whole change is made durable in the
//      price list's journal, then written into its files in one step; the
//      journal is kept in the new generation as the record that
//      UndoLastExport needs, with its guard. Older generations beyond the
//      number to keep are removed.
//   7. The price list is closed.
//
// What other programs see: until step 6 writes the change into the price
// list's files, nothing they read changes (new records, memos and index pages
// lie past the files' ends, where no reader looks while the headers are
// unchanged). The one window in which another engine can read a mixed list is
// that final write: on the benchmark of bench/export (a 100,000-record price
// list, 64,000 rows, about 29,000 records updated) it writes about 10 MB and
// lasts a few tens of milliseconds. A crash inside it is completed at the
// next open of ours.
//
// All or nothing: a failure at any step before the commit leaves the price
// list's files byte for byte as they were (and their modification times), and
// no generation folder; the error propagates with its message. Nothing stays
// open, so a second export on the same grid starts clean. A failure after
// the commit point leaves the merge to be finished by the next open.
//
// Progress and cancel (export_progress.h): a cancel requested before the commit
// ends the export as a failure does, with ExportCancelled; from the commit on,
// the export runs to its end.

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
    // Generations of exports kept for undoing them (price_list_backup.h); 0 keeps none.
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
    // The generation folder kept for undoing this export; empty when none was kept.
    std::filesystem::path backup;
};

// Runs the steps above through `files`, telling `monitor`. Throws
// korvel::Error with the message for the user (ExportCancelled when cancelled).
MergeCounts ExportToPriceList(const StagingGrid& grid, const ExportRequest& request,
                              dbase::FileLayer& files = dbase::RealFileLayer(), const ExportMonitor& monitor = {});

// Puts the chosen price list back as it was before its newest kept export,
// all or nothing, and retires that export's generation; the export before it
// becomes the one to undo next. Refused, with a message and nothing changed,
// when no export of it was kept, when the price list has changed since that
// export, when the generation is damaged, or when the price list is in use.
// `monitor` hears the steps as an export's: Prepare as the undo begins, Merge
// with the bytes put back of all to put back, Finish once it is done; an undo
// cannot be cancelled.
void UndoLastExport(const std::filesystem::path& programFolder, int position,
                    dbase::FileLayer& files = dbase::RealFileLayer(), const ExportMonitor& monitor = {});

// Throws, with UndoLastExport's message, when the chosen price list has no
// kept export to undo; reads only, so that the wizard can say so before it
// asks anything.
void CheckExportToUndo(const std::filesystem::path& programFolder, int position,
                       dbase::FileLayer& files = dbase::RealFileLayer());

}  // namespace korvel
