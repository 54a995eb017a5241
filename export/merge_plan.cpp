#include "export/merge_plan.h"

#include "dbase/table.h"
#include "export/price_list_layout.h"
#include "export/price_list_locations.h"
#include "export/scratch_file_layer.h"

namespace korvel {

namespace {

std::unique_ptr<dbase::Table> OpenPriceList(dbase::FileLayer& files, const std::filesystem::path& folder)
{
    return dbase::Table::Open(files, folder, kPriceListTableFile, "", dbase::Access::ReadOnly);
}

}  // namespace

MergePlan PlanExport(const StagingGrid& grid, const ExportRequest& request, const std::atomic<bool>* stop)
{
    ScratchFileLayer scratch(dbase::RealFileLayer(), stop);
    ExportRequest planned = request;
    planned.backupGenerations = 0;  // a backup's folders would be made on disk
    MergePlan plan;
    plan.counts = ExportToPriceList(grid, planned, scratch);

    // The price list as it is, read through a scratch layer of its own, so that
    // undoing a journal left by a crash happens in memory too.
    ScratchFileLayer unchanged(dbase::RealFileLayer(), stop);
    const std::filesystem::path folder = PriceListFolder(request.programFolder, request.position);
    const auto before = OpenPriceList(unchanged, folder);
    const auto after = OpenPriceList(scratch, folder);
    const std::vector<dbase::FieldDescriptor>& fields = after->Fields();
    for (std::uint32_t record : plan.counts.updatedRecords) {
        const std::string oldBytes = before->RawRecord(record);
        const std::string newBytes = after->RawRecord(record);
        std::string code;
        for (std::size_t field = 0; field < fields.size(); ++field) {
            // The same bytes read as the same text: a memo's too, since the
            // engine writes a changed memo to new blocks and never over a
            // record's old ones.
            if (oldBytes.compare(fields[field].offset, fields[field].length, newBytes, fields[field].offset,
                                 fields[field].length) == 0)
                continue;
            std::string old = before->GetText(record, field);
            std::string now = after->GetText(record, field);
            if (old == now)
                continue;
            if (code.empty())
                code = after->GetText(record, kCodeTag);
            plan.changes.push_back({code, fields[field].name, std::move(old), std::move(now)});
        }
    }
    return plan;
}

}  // namespace korvel
