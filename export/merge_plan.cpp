#include "export/merge_plan.h"

#include "dbase/query_names.h"
#include "dbase/table.h"
#include "export/import_table.h"
#include "export/merge_pass.h"
#include "export/price_list_codes.h"
#include "export/price_list_layout.h"
#include "export/price_list_locations.h"
#include "export/scratch_file_layer.h"

namespace korvel {
namespace {

// A field's text as the plan shows it: a flag that was never set (stored as
// "?" or a blank) is empty, as it is in the grid, not the engine's placeholder.
std::string ChangeText(const dbase::Table& table, const std::string& rawRecord, std::size_t field)
{
    std::string text = table.TextOfRaw(rawRecord, field);
    if (table.ColumnType(field) == dbase::LogicalType::Boolean && text == "?")
        text.clear();
    return text;
}

}  // namespace

MergePlan PlanExport(const StagingGrid& grid, const ExportRequest& request, const std::atomic<bool>* stop,
                     const std::function<void(const FieldChange&)>& changed)
{
    const PriceListFolders folders = FindPriceListFolders(request.programFolder, request.position);
    const std::filesystem::path& folder = folders.priceList;
    // An interrupted merge is finished or undone on disk, as every open of ours does.
    dbase::Table::Open(dbase::RealFileLayer(), folder, kPriceListTableFile, "", dbase::Access::ReadOnly)->Close();

    ScratchFileLayer scratch(dbase::RealFileLayer(), stop);
    const auto priceList = dbase::Table::Open(scratch, folder, kPriceListTableFile, kCodeTag, dbase::Access::ReadWrite);
    ImportTable importTable(scratch, folders.importTemplate, folder / std::string(kImportTableFile));

    MergePlan plan;
    plan.automaticCodeUpdates = CountAutomaticCodesAmong(grid, ReadProductCodes(*priceList));
    const std::vector<dbase::FieldDescriptor>& fields = priceList->Fields();
    // Each record of the price list as it was, against the record as the
    // merge leaves it: the bytes before its first update are kept until the
    // merge moves on to another record (the updates of one record follow one
    // another, as rows with one code do).
    const std::uint32_t recordsBefore = priceList->RecordCount();
    const std::size_t codeField = dbase::FindFieldIgnoringCase(fields, kCodeTag).value();
    std::uint32_t pendingRecord = 0;
    std::string pendingBefore, pendingAfter;
    const auto reportChanges = [&] {
        if (pendingRecord == 0)
            return;
        const std::string& after = pendingAfter;
        std::string code;
        for (std::size_t field = 0; field < fields.size(); ++field) {
            // The same bytes read as the same text: a memo's too, since the
            // engine writes a changed memo to new blocks and never over a
            // record's old ones.
            if (pendingBefore.compare(fields[field].offset, fields[field].length, after, fields[field].offset,
                                      fields[field].length) == 0)
                continue;
            FieldChange change{{}, fields[field].name, ChangeText(*priceList, pendingBefore, field),
                               ChangeText(*priceList, after, field)};
            if (change.before == change.after)
                continue;
            if (code.empty())
                code = priceList->TextOfRaw(after, codeField);
            change.code = code;
            if (changed)
                changed(change);
            else
                plan.changes.push_back(std::move(change));
        }
        pendingRecord = 0;
    };
    const auto recordUpdated = [&](std::uint32_t record, std::string_view before, std::string_view after) {
        if (record > recordsBefore)
            return;
        if (record != pendingRecord) {
            reportChanges();
            pendingRecord = record;
            pendingBefore.assign(before);
        }
        pendingAfter.assign(after);
    };
    MergePass pass{grid, importTable, *priceList, request.replace, request.decimalSeparator, {}, {}, recordUpdated};
    plan.counts = RunMergePass(pass);
    reportChanges();
    return plan;
}

}  // namespace korvel
