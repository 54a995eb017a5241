// Undoing the last export: the price list's files kept before each export and
// put back, all or nothing, unless the price list changed since.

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

std::string ErrorOfUndo(const Shop& shop)
{
    try {
        UndoLastExport(shop.Root(), 0);
    } catch (const Error& e) {
        return e.what();
    }
    return "(no error)";
}

StagingGrid Changing(const std::string& price)
{
    Product a = MakeProduct("A");
    a[FieldIndex(Field::BuyPrice)] = price;
    return MakeGrid({a, MakeProduct("N" + price)});
}

TEST(UndoLastExport, PutsBackEachExportInTurnThenHasNothingLeft)
{
    Shop shop;
    shop.Seed({MakeProduct("A"), MakeProduct("B")});
    const auto first = shop.Files();
    ExportToPriceList(Changing("1.00"), shop.Request());
    const auto second = shop.Files();
    ExportToPriceList(Changing("2.00"), shop.Request());
    ASSERT_NE(shop.Files(), second);

    UndoLastExport(shop.Root(), 0);
    EXPECT_EQ(shop.Files(), second);
    UndoLastExport(shop.Root(), 0);
    EXPECT_EQ(shop.Files(), first);
    UndoLastExport(shop.Root(), 0);  // the seed was an export too
    EXPECT_EQ(shop.Read().size(), 0u);
    EXPECT_EQ(ErrorOfUndo(shop), "There is no export into " + shop.Folder(0).string() + " to undo");
    EXPECT_TRUE(shop.BackupGenerations().empty());
}

TEST(UndoLastExport, RefusedWhenThePriceListChangedSinceAndNothingChanges)
{
    Shop shop;
    shop.Seed({MakeProduct("A")});
    ExportToPriceList(Changing("1.00"), shop.Request());
    ExportRequest unkept = shop.Request();
    unkept.backupGenerations = 0;  // another program's change, say
    ExportToPriceList(Changing("3.00"), unkept);
    const auto changed = shop.Files();
    EXPECT_EQ(ErrorOfUndo(shop), "The price list in " + shop.Folder(0).string() +
                                     " has changed since the last export, so that export can no longer be undone");
    EXPECT_EQ(shop.Files(), changed);
}

TEST(UndoLastExport, KeepsTheNewestGenerationsAndNoneOfAFailedExport)
{
    Shop shop;
    ExportRequest request = shop.Request();
    request.backupGenerations = 2;
    for (const char* price : {"1.00", "2.00", "3.00", "4.00"})
        ExportToPriceList(Changing(price), request);
    EXPECT_EQ(shop.BackupGenerations(), (std::vector<std::string>{"3", "4"}));

    Product bad = MakeProduct("A");
    bad[FieldIndex(Field::Weight)] = "x";
    EXPECT_THROW(ExportToPriceList(MakeGrid({bad}), request), Error);
    EXPECT_EQ(shop.BackupGenerations(), (std::vector<std::string>{"3", "4"}));
}

TEST(UndoLastExport, RefusedWhileThePriceListIsInUse)
{
    Shop shop;
    shop.Seed({MakeProduct("A")});
    auto running = dbase::Table::Open(dbase::RealFileLayer(), shop.Folder(0), kPriceListTableFile, kCodeTag,
                                      dbase::Access::ReadWrite);
    EXPECT_NE(ErrorOfUndo(shop).find("is in use"), std::string::npos);
}

// The undo stopped at each of its file calls, as a crash would: the next open
// finds the price list wholly as it was before the undo or wholly put back.
TEST(UndoLastExport, AStopAtAnyFileCallLeavesThePriceListWholeOneWayOrTheOther)
{
    auto prepare = [](Shop& shop) {
        shop.Seed({MakeProduct("A"), MakeProduct("B")});
        ExportToPriceList(Changing("1.00"), shop.Request());
    };
    std::map<std::string, std::string> before, undone;
    std::uint64_t calls = 0;
    {
        Shop shop;
        prepare(shop);
        before = shop.Files();
        dbase::FaultFileLayer counting(dbase::RealFileLayer());
        UndoLastExport(shop.Root(), 0, counting);
        calls = counting.Calls();
        undone = shop.Files();
    }
    ASSERT_NE(before, undone);
    for (std::uint64_t call = 1; call <= calls; ++call) {
        SCOPED_TRACE(call);
        Shop shop;
        prepare(shop);
        dbase::FaultFileLayer stopping(dbase::RealFileLayer());
        stopping.StopAt(call, true);
        try {
            UndoLastExport(shop.Root(), 0, stopping);
        } catch (const Error&) {
        }
        dbase::Table::Open(dbase::RealFileLayer(), shop.Folder(0), kPriceListTableFile, "", dbase::Access::ReadOnly)
            ->Close();
        const auto after = shop.Files();
        EXPECT_TRUE(after == before || after == undone);
    }
}

}  // namespace
}  // namespace korvel
