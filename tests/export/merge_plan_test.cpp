/*
 * Checks that PlanExport, a dry run of ExportToPriceList, reports the same added, updated and
 * untouched counts and the same field-by-field changes that the real export then makes, and that
 * it changes no file. Each test seeds a Shop's price list, builds a staging grid with MakeGrid,
 * plans, and then often exports the same grid to compare the two. Further tests cover an
 * interrupted merge finished or undone before planning, a stop flag, input errors raised as the
 * export would raise them, and counting of automatically numbered codes that hit existing
 * products.
 */
#include "export/merge_plan.h"

#include <gtest/gtest.h>

#include <random>

#include "common/error.h"
#include "tests/support/fault_file_layer.h"
#include "export/price_list_codes.h"
#include "export/scratch_file.h"
#include "export_fixture.h"

namespace korvel {
namespace {

using test::MakeGrid;
using test::MakeProduct;
using test::Product;
using test::Shop;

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

    // Expected counts, traced: the first C row is added (1); A, the second C and B update records
    // (3); E is not in the grid, so it is untouched (1). B's category is not ticked for replacing
    // and the second C matches the first, so only A's two fields change.
    const MergePlan plan = PlanExport(grid, request);
    EXPECT_EQ(shop.Files(), before);
    EXPECT_EQ(plan.counts.added, 1u);
    EXPECT_EQ(plan.counts.updated, 3u);
    EXPECT_EQ(plan.counts.untouched, 1u);
    ASSERT_EQ(plan.changes.size(), 2u);
    EXPECT_EQ(plan.changes[0].code, "A");
    EXPECT_EQ(plan.changes[0].column, "BUYPRICE");
    // The decimal comes back in the price list's four-place form, so "12.00" is planned as
    // "12.0000".
    EXPECT_EQ(plan.changes[0].before, "10.5000");
    EXPECT_EQ(plan.changes[0].after, "12.0000");
    EXPECT_EQ(plan.changes[1].column, "PDESC");
    EXPECT_EQ(plan.changes[1].after, "two\r\nlines");

    const MergeCounts done = ExportToPriceList(grid, request);
    EXPECT_EQ(done.added, plan.counts.added);
    EXPECT_EQ(done.updated, plan.counts.updated);
    EXPECT_EQ(done.untouched, plan.counts.untouched);
    // Once the export has written those values, the same grid planned again finds nothing left to
    // change.
    EXPECT_TRUE(PlanExport(grid, request).changes.empty());
}

// Every field of every record of the price list as the engine reads it, by
// record number; "CODE=A", "CATEGORY=..." in table order.
std::vector<std::vector<std::string>> ReadAllFields(const Shop& shop)
{
    // An empty tag name opens the table without an index, so records are read in record-number
    // order.
    auto table = dbase::Table::Open(dbase::RealFileLayer(), shop.Folder(0), kPriceListTableFile, "",
                                    dbase::Access::ReadOnly);
    // Slot 0 stays empty, so the vector's index is the 1-based record number.
    std::vector<std::vector<std::string>> records(table->RecordCount() + std::size_t{1});
    for (std::uint32_t record = 1; record <= table->RecordCount(); ++record)
        for (std::size_t field = 0; field < table->Fields().size(); ++field)
            records[record].push_back(table->Fields()[field].name + "=" + table->GetText(record, field));
    return records;
}

// Small merges made up at random (codes repeated in the import, deleted
// records, one value in several written forms, none, some or all fields
// ticked): the plan's counts and changes are exactly what the export then does.
TEST(PlanExport, SaysExactlyWhatTheExportThenDoesOverMadeUpMerges)
{
    const std::vector<std::pair<Field, std::vector<std::string>>> choices = {
        {Field::Category, {"", "Tools", "Tools  ", "Garden"}},
        {Field::BuyPrice, {"10.50", "10.5", "10.505", "0", "-3.25", "1e2"}},
        {Field::TaxRate, {"17.50", "17.5", "0", "20"}},
        {Field::NShipTable, {"0", "2", "02"}},
        {Field::NSpecial, {"TRUE", "FALSE"}},
        {Field::Weight, {"0", "7"}},
        {Field::Option1Options, {"", "S\r\nM", "S\r\nL"}},
        {Field::LongDescription, {"", "one", "two\r\nlines", "one "}},
    };
    // A fixed seed makes every round the same on every run, so a failure can be reproduced.
    std::mt19937 random(5);
    auto pick = [&](const std::vector<std::string>& texts) { return texts[random() % texts.size()]; };
    auto product = [&](const std::string& code) {
        Product made = MakeProduct(code);
        for (const auto& [field, texts] : choices)
            made[FieldIndex(field)] = pick(texts);
        return made;
    };

    // round % 3 picks the ticks: none replaced, the request's default ticks, or each field ticked
    // at random.
    for (int round = 0; round < 16; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        Shop shop;
        std::vector<Product> stored;
        // Between 0 and 6 stored products coded Cn..C1; the imports below use C0..C8, so a round
        // mixes matches, new codes and repeats.
        for (std::uint32_t n = random() % 7; n > 0; --n)
            stored.push_back(product("C" + std::to_string(n)));
        if (!stored.empty()) {
            shop.Seed(stored);
            // Half the time one stored record is marked deleted, to check that the plan treats it
            // as the export does.
            if (random() % 2 == 0)
                shop.MarkDeleted(static_cast<std::uint32_t>(random() % stored.size()) + 1);
        }
        std::vector<Product> imported;
        for (std::uint32_t n = random() % 8; n > 0; --n)
            imported.push_back(product("C" + std::to_string(random() % 9)));
        ExportRequest request = shop.Request();
        switch (round % 3) {
        case 0: request.replace = {}; break;
        case 1: break;
        case 2:
            for (bool& ticked : request.replace)
                ticked = random() % 2 == 0;
            break;
        }
        const StagingGrid grid = MakeGrid(imported);

        // The plan is made before the price list is read, so any changes the plan made would show
        // up in before.
        const MergePlan plan = PlanExport(grid, request);
        const auto before = ReadAllFields(shop);
        const MergeCounts done = ExportToPriceList(grid, request);
        const auto after = ReadAllFields(shop);

        EXPECT_EQ(plan.counts.added, done.added);
        EXPECT_EQ(plan.counts.updated, done.updated);
        EXPECT_EQ(plan.counts.untouched, done.untouched);
        EXPECT_EQ(plan.counts.updatedRecords, done.updatedRecords);
        // Each field that differs on an updated record becomes "CODE=x NAME=old -> NAME=new";
        // after[record][0] is the CODE field because it comes first in table order.
        std::vector<std::string> expected;
        std::vector<bool> updated(before.size(), false);
        for (std::uint32_t record : done.updatedRecords) {
            updated[record] = true;
            for (std::size_t field = 0; field < before[record].size(); ++field)
                if (before[record][field] != after[record][field])
                    expected.push_back(after[record][0] + " " + before[record][field] + " -> " + after[record][field]);
        }
        // Records that the export did not report as updated must be unchanged byte for byte,
        // deleted ones included.
        for (std::uint32_t record = 1; record < before.size(); ++record) {
            if (!updated[record]) {
                EXPECT_EQ(before[record], after[record]) << "record " << record << " changed without an update";
            }
        }
        std::vector<std::string> planned;
        for (const FieldChange& change : plan.changes)
            planned.push_back("CODE=" + change.code + " " + change.column + "=" + change.before + " -> " +
                              change.column + "=" + change.after);
        // Comparing whole vectors also requires the plan to list its changes in record order and
        // then table-field order.
        EXPECT_EQ(planned, expected);
    }
}

// A merge that a crash interrupted is finished or undone on disk before the
// plan is made, as every open of the price list does: the plan then says what
// the export would do to the price list as it stands after that, never to a
// torn one, and no journal stays behind.
TEST(PlanExport, FinishesOrUndoesAnInterruptedMergeOnDiskFirst)
{
    Product changed = MakeProduct("A");
    changed[FieldIndex(Field::BuyPrice)] = "99.00";
    const StagingGrid grid = MakeGrid({changed, MakeProduct("C")});
    auto seeded = [] {
        auto shop = std::make_unique<Shop>();
        shop->Seed({MakeProduct("A"), MakeProduct("B")});
        return shop;
    };
    std::map<std::string, std::string> before, merged;
    std::uint64_t calls = 0;
    {
        auto shop = seeded();
        before = shop->Files();
        // The counting layer runs one full export to learn how many file calls it makes; the loop
        // below stops at each of them in turn.
        test::FaultFileLayer counting(dbase::RealFileLayer());
        ExportToPriceList(grid, shop->Request(), counting);
        calls = counting.Calls();
        merged = shop->Files();
    }
    // Every stop that leaves the merge's journal on disk, before its commit point and after it.
    int undone = 0, finished = 0;
    // Stops that leave no Korvtbl.Jnl are skipped: only a journal on disk means the merge is half
    // done.
    for (std::uint64_t call = 1; call <= calls; ++call) {
        auto shop = seeded();
        test::FaultFileLayer stopping(dbase::RealFileLayer());
        stopping.StopAt(call);
        try {
            ExportToPriceList(grid, shop->Request(), stopping);
        } catch (const Error&) {
        }
        if (shop->Files().count("Korvtbl.Jnl") == 0)
            continue;
        SCOPED_TRACE("stopped at call " + std::to_string(call));
        const MergePlan plan = PlanExport(grid, shop->Request());
        const auto after = shop->Files();
        EXPECT_EQ(after.count("Korvtbl.Jnl"), 0u);
        // Files identical to the seeded ones mean the merge was rolled back, so the plan still
        // adds C and changes A's buy price from its seeded value; anything else must equal the
        // full merge, which leaves nothing to add or change.
        if (after == before) {
            ++undone;
            EXPECT_EQ(plan.counts.added, 1u);
            ASSERT_EQ(plan.changes.size(), 1u);
            EXPECT_EQ(plan.changes[0].before, "10.5000");
        } else {
            ++finished;
            EXPECT_EQ(after, merged);
            EXPECT_EQ(plan.counts.added, 0u);
            EXPECT_TRUE(plan.changes.empty());
        }
    }
    // Both outcomes must occur, so stops are taken both before and after the commit point.
    EXPECT_GT(undone, 0);
    EXPECT_GT(finished, 0);
}

TEST(PlanExport, EndsWithoutAResultWhenStopped)
{
    Shop shop;
    shop.Seed({MakeProduct("A")});
    const auto before = shop.Files();
    // The flag is set before the call, so the plan must end at its first check and raise the
    // dry-run stopped error.
    const std::atomic<bool> stop = true;
    try {
        PlanExport(MakeGrid({MakeProduct("A"), MakeProduct("B")}), shop.Request(), &stop);
        ADD_FAILURE();
    } catch (const Error& e) {
        EXPECT_EQ(e.what(), kDryRunStoppedMessage);
    }
    EXPECT_EQ(shop.Files(), before);
}

TEST(PlanExport, FailsAsTheExportWould)
{
    Shop shop;
    Product bad = MakeProduct("A");
    // Weight is an integer field, so this text fails conversion during planning with the export's
    // own message.
    bad[FieldIndex(Field::Weight)] = "heavy";
    try {
        PlanExport(MakeGrid({bad}), shop.Request());
        ADD_FAILURE();
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "'heavy' is not a valid integer value");
    }
}

TEST(PlanExport, CountsTheAutomaticCodesThatUpdateExistingProducts)
{
    Shop shop;
    shop.Seed({MakeProduct("1"), MakeProduct("2"), MakeProduct("A")});
    // Rows 1 and 3 were numbered by the import (Code csOmitted): 1 and 3; row 2 gave its own code 2.
    StagingGrid grid = MakeGrid({MakeProduct("1"), MakeProduct("2"), MakeProduct("3")});
    grid.SetStatus(kCodeFieldIndex, 1, csOmitted);
    grid.SetStatus(kCodeFieldIndex, 3, csOmitted);

    const MergePlan plan = PlanExport(grid, shop.Request());
    EXPECT_EQ(plan.counts.updated, 2u);
    EXPECT_EQ(plan.automaticCodeUpdates, 1u);
    EXPECT_EQ(CountAutomaticCodesAmong(grid, ReadPriceListCodes(shop.Root(), 0)), plan.automaticCodeUpdates);

    // Renumbering moves the automatic rows to codes that no stored product uses (row 1 to 3, row 3
    // to 4), so both become additions and only row 2 still updates.
    RenumberAutomaticCodes(grid, ReadPriceListCodes(shop.Root(), 0));
    EXPECT_EQ(grid.Cell(kCodeFieldIndex, 1), "3");
    EXPECT_EQ(grid.Cell(kCodeFieldIndex, 3), "4");
    const MergePlan renumbered = PlanExport(grid, shop.Request());
    EXPECT_EQ(renumbered.automaticCodeUpdates, 0u);
    EXPECT_EQ(renumbered.counts.added, 2u);
    EXPECT_EQ(renumbered.counts.updated, 1u);
}

}  // namespace
}  // namespace korvel
