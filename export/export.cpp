#include "export/export.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/error.h"
#include "dbase/batch_move.h"
#include "dbase/query.h"
#include "dbase/query_names.h"
#include "dbase/table.h"
#include "export/cell_conversions.h"
#include "export/copy_table_file.h"
#include "export/merge_query.h"
#include "export/price_list_layout.h"
#include "export/price_list_locations.h"

namespace korvel {

namespace {

using dbase::Access;
using dbase::Table;

std::filesystem::path ChosenPriceListFolder(const std::filesystem::path& programFolder, int position)
{
    const std::size_t configured = ReadPriceListNames(programFolder).size();
    if (configured == 0)
        throw Error("No price list is configured: " + (programFolder / "Price Lists" / "KVHOST.Cfg").string() +
                    " names none");
    if (position < 0 || static_cast<std::size_t>(position) >= configured)
        throw Error("No price list is configured at position " + std::to_string(position) + ": " +
                    (programFolder / "Price Lists" / "KVHOST.Cfg").string() + " names " + std::to_string(configured));
    return PriceListFolder(programFolder, position);
}

// Every file of the import table in `folder`, in any letter case, its journal
// too: a journal left by an earlier import table must never be played into a
// fresh copy of the template.
void RemoveImportTableFiles(dbase::FileLayer& files, const std::filesystem::path& folder)
{
    const std::string_view stem = kImportTableFile.substr(0, kImportTableFile.find('.'));
    for (std::string_view extension : {".dbf", ".mdx", ".dbt", ".jnl"})
        while (std::optional<std::filesystem::path> found =
                   dbase::FindFileIgnoringCase(files, folder, std::string(stem) + std::string(extension)))
            files.Remove(*found);
    files.SyncFolder(folder);
}

void CopyTemplate(dbase::FileLayer& files, const std::filesystem::path& templateFolder,
                  const std::filesystem::path& folder)
{
    for (std::string_view name : kImportTableFiles) {
        const std::optional<std::filesystem::path> source = dbase::FindFileIgnoringCase(files, templateFolder, name);
        CopyTableFile(files, source.value_or(templateFolder / std::string(name)), folder / std::string(name));
    }
}

void FillImportTable(const StagingGrid& grid, Table& table, char decimalSeparator, const dbase::RowProgress& progress)
{
    std::array<std::size_t, kFieldCount> positions{};
    for (std::size_t i = 0; i < kPriceListColumns.size(); ++i)
        positions[i] = dbase::FindFieldIgnoringCase(table.Fields(), kPriceListColumns[i].name).value();

    for (int row = 1; row < grid.RowCount(); ++row) {
        table.Append();
        for (std::size_t i = 0; i < kPriceListColumns.size(); ++i) {
            const PriceListColumn& column = kPriceListColumns[i];
            const std::string_view text = grid.Cell(FieldIndex(column.field), row);
            switch (column.conversion) {
            case CellConversion::Text: table.SetText(positions[i], text); break;
            case CellConversion::Decimal:
                table.SetDouble(positions[i], static_cast<double>(TextToDecimal(text, decimalSeparator)));
                break;
            case CellConversion::TaxFactor:
                table.SetDouble(positions[i], TaxFactor(TextToDecimal(text, decimalSeparator)));
                break;
            case CellConversion::Whole: table.SetInteger(positions[i], TextToWhole(text)); break;
            case CellConversion::Flag: table.SetBool(positions[i], IsTrueText(text)); break;
            }
        }
        table.Post();
        progress(static_cast<std::size_t>(row), static_cast<std::size_t>(grid.RowCount() - 1));
    }
}

// The records among `updated` that the price list held before the merge (up to
// `recordCountBefore`), each once, in the order of their first update.
std::vector<std::uint32_t> EarlierRecordsUpdated(const std::vector<std::uint32_t>& updated,
                                                 std::uint32_t recordCountBefore)
{
    std::vector<bool> seen(recordCountBefore + std::size_t{1}, false);
    std::vector<std::uint32_t> records;
    for (std::uint32_t record : updated) {
        if (record <= recordCountBefore && !seen[record]) {
            seen[record] = true;
            records.push_back(record);
        }
    }
    return records;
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
        if (monitor_.cancel != nullptr)
            monitor_.cancel->ThrowIfRequested();
    }

    dbase::RowProgress Rows(ExportStep step) const
    {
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

// The two tables of one export and its backup. On a failure the destructor
// closes both (the price list's open transaction rolls back) and removes the
// import table and the backup, so nothing of the failed export stays behind.
class ExportTables {
public:
    ExportTables(dbase::FileLayer& files, std::filesystem::path folder) : files_(files), folder_(std::move(folder)) {}
    ExportTables(const ExportTables&) = delete;
    ExportTables& operator=(const ExportTables&) = delete;
    ~ExportTables()
    {
        importTable.reset();
        priceList.reset();
        if (backup_)
            DiscardBackup(*backup_);
        if (madeImportTable_) {
            try {
                RemoveImportTableFiles(files_, folder_);
            } catch (const Error&) {
                // The export's own error is the one to report; a leftover is replaced by the next export.
            }
        }
    }

    void KeepBackup(const dbase::RowProgress& progress)
    {
        backup_ = korvel::KeepBackup(files_, folder_, kPriceListTableFile, progress);
    }

    // Once the merge has committed: the backup stays, with the files as the export left them.
    void RecordExportDone(int generations)
    {
        if (backup_)
            korvel::RecordExportDone(files_, *backup_, folder_, kPriceListTableFile, generations);
        backup_.reset();
    }

    void MakeImportTable(const std::filesystem::path& templateFolder)
    {
        madeImportTable_ = true;
        RemoveImportTableFiles(files_, folder_);
        CopyTemplate(files_, templateFolder, folder_);
    }

    void Finish()
    {
        importTable->Close();
        priceList->Close();
        importTable.reset();
        priceList.reset();
        Table::Delete(files_, folder_, kImportTableFile);
        madeImportTable_ = false;
    }

    std::unique_ptr<Table> priceList;
    std::unique_ptr<Table> importTable;

private:
    dbase::FileLayer& files_;
    std::filesystem::path folder_;
    bool madeImportTable_ = false;
    std::optional<std::filesystem::path> backup_;  // this export's generation, until it is done
};

}  // namespace

MergeCounts ExportToPriceList(const StagingGrid& grid, const ExportRequest& request, dbase::FileLayer& files,
                              const ExportMonitor& monitor)
{
    const ExportReporter reporter(monitor);
    reporter.Report(ExportStep::Prepare);
    const std::filesystem::path folder = ChosenPriceListFolder(request.programFolder, request.position);
    ExportTables tables(files, folder);

    tables.priceList = Table::Open(files, folder, kPriceListTableFile, kCodeTag, Access::ReadWrite);
    tables.MakeImportTable(TemplateFolder(request.programFolder));
    tables.importTable = Table::Open(files, folder, kImportTableFile, kCodeTag, Access::ReadWrite);
    tables.importTable->CheckDeclaredColumns(DeclaredImportColumns());

    reporter.Report(ExportStep::FillImportTable);
    FillImportTable(grid, *tables.importTable, request.decimalSeparator, reporter.Rows(ExportStep::FillImportTable));

    const std::vector<std::string> mappings = MergeMappings();
    reporter.Report(ExportStep::MergeQuery);
    const dbase::QueryResult merged = dbase::RunQuery(
        files, folder, MergeQueryLines(request.replace),
        {{"kvt", tables.importTable.get()}, {"korvtbl", tables.priceList.get()}}, reporter.Rows(ExportStep::MergeQuery));
    reporter.Report(ExportStep::MergeBack);
    dbase::AppendOrUpdate(merged, *tables.importTable, mappings, reporter.Rows(ExportStep::MergeBack));

    const std::size_t liveBefore = tables.priceList->RecordsInOrder().size();
    const std::uint32_t recordCountBefore = tables.priceList->RecordCount();
    reporter.Report(ExportStep::KeepBackup);
    if (request.backupGenerations > 0)
        tables.KeepBackup(reporter.Rows(ExportStep::KeepBackup));
    reporter.Report(ExportStep::MergeIntoPriceList);
    tables.priceList->BeginTransaction();
    dbase::BatchMoveCounts moved = dbase::AppendOrUpdate(*tables.importTable, *tables.priceList, mappings,
                                                         reporter.Rows(ExportStep::MergeIntoPriceList));
    reporter.CloseCancelAtCommitPoint();
    tables.priceList->Commit();
    tables.RecordExportDone(request.backupGenerations);
    reporter.Report(ExportStep::Finish, 0, 1);
    tables.Finish();
    reporter.Report(ExportStep::Finish, 1, 1);

    MergeCounts counts{moved.appended, moved.updated, 0, EarlierRecordsUpdated(moved.updatedRecords, recordCountBefore)};
    counts.untouched = liveBefore - counts.updatedRecords.size();
    return counts;
}

void UndoLastExport(const std::filesystem::path& programFolder, int position, dbase::FileLayer& files)
{
    RestoreNewestBackup(files, ChosenPriceListFolder(programFolder, position), kPriceListTableFile);
}

}  // namespace korvel
