#include "export/merge_plan.h"

#include <gtest/gtest.h>

#include "common/error.h"
#include "dbase/fault_file_layer.h"
#include "export_fixture.h"

namespace korvel {
namespace {

using testing::MakeGrid;
using testing::MakeProduct;
using testing::Product;
using testing::Shop;

TEST(PlanExport, SaysWhatTheExportWillDoAndChangesNoFile)
{
    Shop shop;
    shop.Seed({MakeProduct("A"), MakeProduct("B"), MakeProduct("E")});
    const auto before = shop.Files();
    Product a = MakeProduct("A");
    a[FieldIndex(Field::BuyPrice)] = "12.00";
    a[FieldIndex(Field::LongDescription)] = "two\r\nlines";
    Product b = MakeProduct("B");
    b[FieldIndex(Field::Category)] = "Not replaced";
    // The same code twice: the second row updates the record the first appended.
    const StagingGrid grid = MakeGrid({a, MakeProduct("C"), MakeProduct("C"), b});
    ExportRequest request = shop.Request();
    request.replace[FieldIndex(Field::Category)] = false;

    const MergePlan plan = PlanExport(grid, request);
    EXPECT_EQ(shop.Files(), before);
    EXPECT_EQ(plan.counts.added, 1u);
    EXPECT_EQ(plan.counts.updated, 3u);
    EXPECT_EQ(plan.counts.untouched, 1u);
    ASSERT_EQ(plan.changes.size(), 2u);
    EXPECT_EQ(plan.changes[0].code, "A");
    EXPECT_EQ(plan.changes[0].column, "BUYPRICE");
    EXPECT_EQ(plan.changes[0].before, "10.5000");
    EXPECT_EQ(plan.changes[0].after, "12.0000");
    EXPECT_EQ(plan.changes[1].column, "PDESC");
    EXPECT_EQ(plan.changes[1].after, "two\r\nlines");

    const MergeCounts done = ExportToPriceList(grid, request);
    EXPECT_EQ(done.added, plan.counts.added);
    EXPECT_EQ(done.updated, plan.counts.updated);
    EXPECT_EQ(done.untouched, plan.counts.untouched);
    EXPECT_TRUE(PlanExport(grid, request).changes.empty());
}

TEST(PlanExport, UndoesAJournalLeftByACrashInMemoryOnly)
{
    Shop shop;
    shop.Seed({MakeProduct("A"), MakeProduct("B")});
    Product changed = MakeProduct("A");
    changed[FieldIndex(Field::BuyPrice)] = "99.00";
    const StagingGrid grid = MakeGrid({changed, MakeProduct("C")});

    // Stop an export inside its transaction, as a crash would, with its journal on disk.
    std::uint64_t calls = 0;
    {
        dbase::FaultFileLayer counting(dbase::RealFileLayer());
        ExportToPriceList(grid, shop.Request(), counting);
        calls = counting.Calls();
    }
    Shop crashed;
    crashed.Seed({MakeProduct("A"), MakeProduct("B")});
    for (std::uint64_t call = calls; call > 0 && crashed.Files().count("Korvtbl.Jnl") == 0; --call) {
        Shop fresh;
        fresh.Seed({MakeProduct("A"), MakeProduct("B")});
        dbase::FaultFileLayer stopping(dbase::RealFileLayer());
        stopping.StopAt(call);
        try {
            ExportToPriceList(grid, fresh.Request(), stopping);
        } catch (const Error&) {
        }
        if (fresh.Files().count("Korvtbl.Jnl") != 0) {
            for (const auto& [name, bytes] : fresh.Files())
                test::WriteBytes(crashed.Folder(0) / name, bytes);
        }
    }
    ASSERT_EQ(crashed.Files().count("Korvtbl.Jnl"), 1u);
    const auto files = crashed.Files();
    const MergePlan plan = PlanExport(grid, crashed.Request());
    EXPECT_EQ(crashed.Files(), files);
    EXPECT_EQ(plan.counts.added, 1u);
    ASSERT_EQ(plan.changes.size(), 1u);
    EXPECT_EQ(plan.changes[0].before, "10.5000");
}

TEST(PlanExport, FailsAsTheExportWould)
{
    Shop shop;
    Product bad = MakeProduct("A");
    bad[FieldIndex(Field::Weight)] = "heavy";
    try {
        PlanExport(MakeGrid({bad}), shop.Request());
        ADD_FAILURE();
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "'heavy' is not a valid integer value");
    }
}

}  // namespace
}  // namespace korvel
