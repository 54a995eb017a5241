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

std::filesystem::path ChosenPriceListFolder(const ExportRequest& request)
{
    const std::size_t configured = ReadPriceListNames(request.programFolder).size();
    if (configured == 0)
        throw Error("No price list is configured: " +
                    (request.programFolder / "Price Lists" / "KVHOST.Cfg").string() + " names none");
    if (request.position < 0 || static_cast<std::size_t>(request.position) >= configured)
        throw Error("No price list is configured at position " + std::to_string(request.position) + ": " +
                    (request.programFolder / "Price Lists" / "KVHOST.Cfg").string() + " names " +
                    std::to_string(configured));
    return PriceListFolder(request.programFolder, request.position);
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

void FillImportTable(const StagingGrid& grid, Table& table, char decimalSeparator)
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

// The two tables of one export. On a failure the destructor closes both (the
// price list's open transaction rolls back) and removes the import table, so
// nothing of the failed export stays behind.
class ExportTables {
public:
    ExportTables(dbase::FileLayer& files, std::filesystem::path folder) : files_(files), folder_(std::move(folder)) {}
    ExportTables(const ExportTables&) = delete;
    ExportTables& operator=(const ExportTables&) = delete;
    ~ExportTables()
    {
        importTable.reset();
        priceList.reset();
        if (madeImportTable_) {
            try {
                RemoveImportTableFiles(files_, folder_);
            } catch (const Error&) {
                // The export's own error is the one to report; a leftover is replaced by the next export.
            }
        }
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
};

}  // namespace

MergeCounts ExportToPriceList(const StagingGrid& grid, const ExportRequest& request, dbase::FileLayer& files)
{
    const std::filesystem::path folder = ChosenPriceListFolder(request);
    ExportTables tables(files, folder);

    tables.priceList = Table::Open(files, folder, kPriceListTableFile, kCodeTag, Access::ReadWrite);
    tables.MakeImportTable(TemplateFolder(request.programFolder));
    tables.importTable = Table::Open(files, folder, kImportTableFile, kCodeTag, Access::ReadWrite);
    tables.importTable->CheckDeclaredColumns(DeclaredImportColumns());

    FillImportTable(grid, *tables.importTable, request.decimalSeparator);

    const std::vector<std::string> mappings = MergeMappings();
    const dbase::QueryResult merged = dbase::RunQuery(
        files, folder, MergeQueryLines(request.replace),
        {{"kvt", tables.importTable.get()}, {"korvtbl", tables.priceList.get()}});
    dbase::AppendOrUpdate(merged, *tables.importTable, mappings);

    const std::size_t liveBefore = tables.priceList->RecordsInOrder().size();
    const std::uint32_t recordCountBefore = tables.priceList->RecordCount();
    tables.priceList->BeginTransaction();
    dbase::BatchMoveCounts moved = dbase::AppendOrUpdate(*tables.importTable, *tables.priceList, mappings);
    tables.priceList->Commit();
    tables.Finish();

    MergeCounts counts{moved.appended, moved.updated, 0, EarlierRecordsUpdated(moved.updatedRecords, recordCountBefore)};
    counts.untouched = liveBefore - counts.updatedRecords.size();
    return counts;
}

}  // namespace korvel
