// The export's progress reports and its cancel: a cancel at any report before
// the commit leaves the price list byte for byte as it was; one after it is
// refused and the export ends fully merged.

#include <gtest/gtest.h>

#include <algorithm>

#include "common/error.h"
#include "export/export_progress.h"
#include "export_fixture.h"

namespace korvel {
namespace {

using test::MakeGrid;
using test::MakeProduct;
using test::Product;
using test::Shop;

bool HasImportTable(const std::map<std::string, std::string>& files)
{
    return std::any_of(files.begin(), files.end(), [](const auto& file) {
        const std::string& name = file.first;
        return name.size() >= 4 && (name.substr(0, 4) == "KVT." || name.substr(0, 4) == "kvt.");
    });
}

// The price list holds A and B; the grid brings a changed A, and C and D.
struct CancelScene {
    CancelScene() { shop.Seed({MakeProduct("A"), MakeProduct("B")}); }

    static StagingGrid Grid()
    {
        Product changed = MakeProduct("A");
        changed[FieldIndex(Field::BuyPrice)] = "99.00";
        return MakeGrid({changed, MakeProduct("C"), MakeProduct("D")});
    }

    std::vector<ExportProgress> ExportRecording()
    {
        std::vector<ExportProgress> reports;
        ExportMonitor monitor;
        monitor.progress = [&reports](const ExportProgress& progress) { reports.push_back(progress); };
        ExportToPriceList(Grid(), shop.Request(), dbase::RealFileLayer(), monitor);
        return reports;
    }

    Shop shop;
};

TEST(ExportProgressReports, EveryStepInOrderWithItsRowsUpToOneHundredPercent)
{
    CancelScene scene;
    const std::vector<ExportProgress> reports = scene.ExportRecording();
    ASSERT_FALSE(reports.empty());

    int lastPercent = 0;
    std::map<ExportStep, ExportProgress> lastOfStep;
    for (std::size_t i = 0; i < reports.size(); ++i) {
        SCOPED_TRACE(i);
        const int percent = ExportPercent(reports[i]);
        EXPECT_GE(percent, lastPercent);
        lastPercent = percent;
        if (i > 0) {
            EXPECT_GE(reports[i].step, reports[i - 1].step);
        }
        lastOfStep[reports[i].step] = reports[i];
    }
    EXPECT_EQ(lastPercent, 100);
    EXPECT_EQ(static_cast<int>(lastOfStep.size()), kExportStepCount);

    // Rows done of rows in all: the three grid rows' codes read, then the three rows merged.
    struct Rows {
        ExportStep step;
        std::size_t done;
        std::size_t total;
    };
    const Rows expected[] = {
        {ExportStep::ReadCodes, 3, 3},
        {ExportStep::Merge, 3, 3},
    };
    for (const Rows& rows : expected) {
        SCOPED_TRACE(static_cast<int>(rows.step));
        EXPECT_EQ(lastOfStep[rows.step].done, rows.done);
        EXPECT_EQ(lastOfStep[rows.step].total, rows.total);
    }
}

// A cancel requested at each report in turn: taken before the commit, with the
// price list's files, its backups and its folder as they were, and the next
// export works; refused after it, with the price list fully merged.
TEST(ExportCancel, AtEveryReportThePriceListEndsAsItWasOrFullyMergedOnceCancelIsRefused)
{
    std::size_t reportCount = 0;
    std::map<std::string, std::string> merged;
    {
        CancelScene scene;
        reportCount = scene.ExportRecording().size();
        merged = scene.shop.Files();
    }
    ASSERT_GT(reportCount, 10u);

    std::size_t cancelled = 0;
    std::size_t refused = 0;
    for (std::size_t at = 0; at < reportCount; ++at) {
        SCOPED_TRACE(at);
        CancelScene scene;
        const auto before = scene.shop.Files();
        const std::vector<std::string> generationsBefore = scene.shop.BackupGenerations();

        ExportCancel cancel;
        std::size_t report = 0;
        bool taken = false;
        ExportStep stepAtRequest = ExportStep::Prepare;
        ExportMonitor monitor;
        monitor.cancel = &cancel;
        monitor.progress = [&](const ExportProgress& progress) {
            if (report++ == at) {
                taken = cancel.Request();
                stepAtRequest = progress.step;
            }
        };
        std::string message = "(no error)";
        try {
            ExportToPriceList(CancelScene::Grid(), scene.shop.Request(), dbase::RealFileLayer(), monitor);
        } catch (const ExportCancelled& e) {
            message = e.what();
        }

        if (taken) {
            ++cancelled;
            EXPECT_EQ(message, "Export cancelled; the price list is unchanged");
            EXPECT_NE(stepAtRequest, ExportStep::Finish);
            EXPECT_EQ(scene.shop.Files(), before);
            EXPECT_EQ(scene.shop.BackupGenerations(), generationsBefore);
            ExportToPriceList(CancelScene::Grid(), scene.shop.Request());
        } else {
            ++refused;
            EXPECT_EQ(message, "(no error)");
            EXPECT_EQ(stepAtRequest, ExportStep::Finish);
            EXPECT_EQ(scene.shop.BackupGenerations().size(), generationsBefore.size() + 1);
        }
        EXPECT_EQ(scene.shop.Files(), merged);
        EXPECT_FALSE(HasImportTable(scene.shop.Files()));
    }
    EXPECT_EQ(refused, 2u);  // the two reports of the last step
    EXPECT_EQ(cancelled, reportCount - refused);
}

}  // namespace
}  // namespace korvel
