/*
 * Runs an export and its undo. ExportToPriceList takes the price list, clears leftover import
 * table files and builds the in-memory import table. When backups are kept, it opens a new
 * generation. It then merges inside one transaction and commits. ExportReporter forwards each step
 * to the monitor and checks for a cancel at every report until the commit point closes it.
 * UndoLastExport and CheckExportToUndo share KeptChangeToUndo, which finds the newest kept journal
 * or throws the message saying why there is none.
 */
#include "export/export.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/error.h"
#include "dbase/table.h"
#include "dbase/table_undo.h"
#include "export/import_table.h"
#include "export/merge_pass.h"
#include "export/price_list_layout.h"
#include "export/price_list_locations.h"

namespace korvel {

namespace {

using dbase::Access;
using dbase::Table;

// Every file of an import table that earlier versions made in the price
// list's folder, in any letter case, its journal too.
void RemoveImportTableLeftovers(dbase::FileLayer& files, const std::filesystem::path& folder)
{
    // The stem is everything before the first dot of the import table's file name; with no dot,
    // find gives npos and substr keeps the whole name.
    const std::string_view stem = kImportTableFile.substr(0, kImportTableFile.find('.'));
    bool removed = false;
    for (std::string_view extension : {".dbf", ".mdx", ".dbt", ".jnl"})
        while (std::optional<std::filesystem::path> found =
                   dbase::FindFileIgnoringCase(files, folder, std::string(stem) + std::string(extension))) {
            files.Remove(*found);
            removed = true;
        }
    // The folder is synced only when something was removed, so an export into a clean folder pays
    // for no sync.
    if (removed)
        files.SyncFolder(folder);
}

// Tells the monitor where the export stands, and stops the export there when a
// cancel was requested.
class ExportReporter {
public:
    explicit ExportReporter(const ExportMonitor& monitor) : monitor_(monitor) {}

    void Report(ExportStep step, std::size_t done = 0, std::size_t total = 0) const
    {
        if (monitor_.progress)
            monitor_.progress({step, done, total});
        // The cancel check comes after the progress call, so the monitor hears the step before the
        // export stops at it.
        if (monitor_.cancel != nullptr)
            monitor_.cancel->ThrowIfRequested();
    }

    dbase::RowProgress Rows(ExportStep step) const
    {
        // The callback captures this, so it must not outlive the reporter; in ExportToPriceList
        // the merge pass holding it ends before the reporter does.
        return [this, step](std::size_t done, std::size_t total) { Report(step, done, total); };
    }

    void CloseCancelAtCommitPoint() const
    {
        if (monitor_.cancel != nullptr)
            monitor_.cancel->CloseAtCommitPoint();
    }

private:
    const ExportMonitor& monitor_;
};

// The kept journal of the price list's newest kept export, relative to its
// folder; throws the message that says why there is none.
std::string KeptChangeToUndo(dbase::FileLayer& files, const std::filesystem::path& folder)
{
    std::optional<std::string> kept = NewestKeptChange(files, folder);
    if (kept)
        return std::move(*kept);
    if (HasEarlierBackups(files, folder))
        throw Error("The backups in " + (folder / std::string(kBackupsFolderName)).string() +
                    " were made by an earlier version of Korvel Importer, which kept whole copies of the price "
                    "list; this version cannot undo them. Remove them by hand when they are no longer needed.");
    throw Error("There is no export into " + folder.string() + " to undo");
}

}  // namespace

MergeCounts ExportToPriceList(const StagingGrid& grid, const ExportRequest& request, dbase::FileLayer& files,
                              const ExportMonitor& monitor)
{
    const ExportReporter reporter(monitor);
    reporter.Report(ExportStep::Prepare);
    const PriceListFolders folders = FindPriceListFolders(request.programFolder, request.position);
    const std::filesystem::path& folder = folders.priceList;

    // Declared first, so that on a failure the price list (its transaction
    // rolled back) is closed before the new generation is removed.
    std::optional<NewGeneration> generation;
    const std::unique_ptr<Table> priceList = Table::Open(files, folder, kPriceListTableFile, kCodeTag, Access::ReadWrite);
    RemoveImportTableLeftovers(files, folder);
    ImportTable importTable(files, folders.importTemplate, folder / std::string(kImportTableFile));

    std::string predecessor;
    // A predecessor is recorded only when KeptChangeIsLatest accepts the newest kept journal;
    // otherwise the commit is given an empty predecessor.
    if (request.backupGenerations > 0) {
        if (const std::optional<std::string> newest = NewestKeptChange(files, folder))
            if (dbase::KeptChangeIsLatest(files, folder, kPriceListTableFile, *newest))
                predecessor = *newest;
        generation.emplace(files, folder);
    }

    priceList->BeginTransaction();
    MergePass pass{grid, importTable, *priceList, request.replace, request.decimalSeparator,
                   reporter.Rows(ExportStep::ReadCodes), reporter.Rows(ExportStep::Merge), {}};
    reporter.Report(ExportStep::ReadCodes);
    MergeCounts counts = RunMergePass(pass);

    // Closing the cancel before the Finish report means a request that is already pending throws
    // here, still before the commit, and every later request is refused.
    reporter.CloseCancelAtCommitPoint();
    reporter.Report(ExportStep::Finish, 0, 1);
    if (generation) {
        priceList->Commit({generation->KeptJournal(), predecessor});
        generation->Kept();
    } else {
        priceList->Commit();
    }
    if (generation) {
        try {
            PruneGenerations(files, folder, request.backupGenerations);
        } catch (const Error&) {
            // Old generations left over are removed by the next export; the merge itself is done.
        }
    }
    priceList->Close();
    reporter.Report(ExportStep::Finish, 1, 1);

    if (generation)
        counts.backup = generation->Folder();
    return counts;
}

void CheckExportToUndo(const std::filesystem::path& programFolder, int position, dbase::FileLayer& files)
{
    // Only the throw matters here; the journal name it finds is discarded.
    KeptChangeToUndo(files, FindPriceListFolders(programFolder, position).priceList);
}

void UndoLastExport(const std::filesystem::path& programFolder, int position, dbase::FileLayer& files,
                    const ExportMonitor& monitor)
{
    const std::filesystem::path folder = FindPriceListFolders(programFolder, position).priceList;
    if (monitor.progress)
        monitor.progress({ExportStep::Prepare, 0, 0});
    const std::string kept = KeptChangeToUndo(files, folder);
    try {
        // Undo progress is reported as the Merge step, and the cancel is never consulted, since an
        // undo cannot be cancelled.
        dbase::UndoKeptChange(files, folder, kPriceListTableFile, kept, [&monitor](std::size_t done, std::size_t total) {
            if (monitor.progress)
                monitor.progress({ExportStep::Merge, done, total});
        });
    } catch (const dbase::UndoRefused& refused) {
        // A changed table gets its own wording; every other refusal passes on the engine's text
        // and states that the list is unchanged.
        if (refused.WhyRefused() == dbase::UndoRefused::Reason::TableChanged)
            throw Error("The price list in " + folder.string() +
                        " has changed since the last export, so that export can no longer be undone");
        throw Error("The backup of the last export into " + folder.string() + " cannot be used: " + refused.what() +
                    ". The price list is unchanged.");
    }
    if (monitor.progress)
        monitor.progress({ExportStep::Finish, 1, 1});
}

}  // namespace korvel
