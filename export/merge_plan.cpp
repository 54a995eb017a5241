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

MergePlan PlanExport(const StagingGrid& grid, const ExportRequest& request)
{
    ScratchFileLayer scratch(dbase::RealFileLayer());
    MergePlan plan;
    plan.counts = ExportToPriceList(grid, request, scratch);

    // The price list as it is, read through a scratch layer of its own, so that
    // undoing a journal left by a crash happens in memory too.
    ScratchFileLayer unchanged(dbase::RealFileLayer());
    const std::filesystem::path folder = PriceListFolder(request.programFolder, request.position);
    const auto before = OpenPriceList(unchanged, folder);
    const auto after = OpenPriceList(scratch, folder);
    const std::vector<dbase::FieldDescriptor>& fields = after->Fields();
    for (std::uint32_t record : plan.counts.updatedRecords) {
        const std::string code = after->GetText(record, kCodeTag);
        for (std::size_t field = 0; field < fields.size(); ++field) {
            std::string old = before->GetText(record, field);
            std::string now = after->GetText(record, field);
            if (old != now)
                plan.changes.push_back({code, fields[field].name, std::move(old), std::move(now)});
        }
    }
    return plan;
}

}  // namespace korvel
