// Undoing the last export: the price list's files kept before each export and
// put back, all or nothing, unless the price list changed since.

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "common/error.h"
#include "tests/support/fault_file_layer.h"
#include "export_fixture.h"

namespace korvel {
namespace {

using test::MakeGrid;
using test::MakeProduct;
using test::Product;
using test::Shop;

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
    std::map<std::string, std::string> first;  // before the seed, which was an export too
    {
        Shop shop;
        first = shop.Files();
    }
    std::map<std::string, std::string> before, undone;
    std::uint64_t calls = 0;
    {
        Shop shop;
        prepare(shop);
        before = shop.Files();
        test::FaultFileLayer counting(dbase::RealFileLayer());
        UndoLastExport(shop.Root(), 0, counting);
        calls = counting.Calls();
        undone = shop.Files();
    }
    ASSERT_NE(before, undone);
    for (std::uint64_t call = 1; call <= calls; ++call) {
        SCOPED_TRACE(call);
        Shop shop;
        prepare(shop);
        test::FaultFileLayer stopping(dbase::RealFileLayer());
        stopping.StopAt(call, true);
        try {
            UndoLastExport(shop.Root(), 0, stopping);
        } catch (const Error&) {
        }
        dbase::Table::Open(dbase::RealFileLayer(), shop.Folder(0), kPriceListTableFile, "", dbase::Access::ReadOnly)
            ->Close();
        const auto after = shop.Files();
        EXPECT_TRUE(after == before || after == undone);
        // Either way nothing is left half retired: the export is still undoable,
        // or it is gone and the seed's is the one to undo next.
        EXPECT_EQ(ErrorOfUndo(shop), "(no error)");
        EXPECT_EQ(shop.Files(), after == before ? undone : first);
    }
}

// The files of a kept generation, damaged or replaced in many ways: undo
// refuses each, before a byte of the price list changes, and the generation
// stays for the user to look at.
TEST(UndoLastExport, RefusesADamagedOrForeignBackupAndChangesNothing)
{
    Shop other;
    other.Seed({MakeProduct("X")});
    const std::filesystem::path foreign = other.Folder(0) / "Import Backups" / "1";

    using Damage = std::function<void(const std::filesystem::path& generation)>;
    auto rewrite = [](const char* name, std::function<void(std::string&)> change) {
        return [=](const std::filesystem::path& generation) {
            std::string bytes = test::ReadBytes(generation / name);
            change(bytes);
            test::WriteBytes(generation / name, bytes);
        };
    };
    const std::vector<std::pair<std::string, Damage>> damages = {
        {"journal cut in half", rewrite("undo.jnl", [](std::string& b) { b.resize(b.size() / 2); })},
        {"journal emptied", rewrite("undo.jnl", [](std::string& b) { b.clear(); })},
        {"one byte of the journal flipped", rewrite("undo.jnl", [](std::string& b) { b[b.size() * 2 / 3] ^= 0x10; })},
        {"one byte of the guard flipped", rewrite("undo.grd", [](std::string& b) { b[20] ^= 0x01; })},
        {"guard removed", [](const std::filesystem::path& g) { std::filesystem::remove(g / "undo.grd"); }},
#ifndef _WIN32
        {"journal a link to a program",
         [](const std::filesystem::path& g) {
             std::filesystem::remove(g / "undo.jnl");
             std::filesystem::create_symlink("/bin/ls", g / "undo.jnl");
         }},
#endif
        {"journal and guard of another price list",
         [&](const std::filesystem::path& g) {
             for (const char* name : {"undo.jnl", "undo.grd"}) {
                 // Removed first: MinGW's copy_file refuses to overwrite.
                 std::filesystem::remove(g / name);
                 std::filesystem::copy_file(foreign / name, g / name);
             }
         }},
    };
    for (const auto& [what, damage] : damages) {
        SCOPED_TRACE(what);
        Shop shop;
        shop.Seed({MakeProduct("A"), MakeProduct("B")});
        ExportToPriceList(Changing("1.00"), shop.Request());
        const std::filesystem::path generation = shop.Folder(0) / "Import Backups" / "2";
        damage(generation);
        const auto before = shop.Files();
        const std::string message = ErrorOfUndo(shop);
        EXPECT_NE(message, "(no error)");
        EXPECT_EQ(message.find("has changed since"), std::string::npos) << message;
        EXPECT_EQ(shop.Files(), before);
        EXPECT_TRUE(std::filesystem::exists(generation / "generation"));
    }
}

// Only folders the program made are ever removed, never through a link, and
// no number names two generations.
TEST(UndoLastExport, PruningRemovesOnlyTheProgramsOwnGenerations)
{
    Shop shop;
    const std::filesystem::path backups = shop.Folder(0) / "Import Backups";
    const std::vector<std::string> foreign = {"2019", "2020", "0005", "18446744073709551615", "notes"};
    for (const std::string& name : foreign)
        test::WriteBytes(backups / name / "kept.txt", "the shop's own " + name);
    ExportRequest request = shop.Request();
    request.backupGenerations = 1;
    for (const char* price : {"1.00", "2.00", "3.00"})
        ExportToPriceList(Changing(price), request);
    std::vector<std::string> expected = foreign;
    expected.push_back("2023");  // the first after every name that could be a number
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(shop.BackupGenerations(), expected);
    for (const std::string& name : foreign)
        EXPECT_EQ(test::ReadBytes(backups / name / "kept.txt"), "the shop's own " + name);

    // Through a link to a shared folder, generations are kept and undone, never pruned.
    Shop linked;
    test::ScratchFolder shared;
    test::WriteBytes(shared / "2019" / "kept.txt", "shared");
    KORVEL_SKIP_REST_ON_WINDOWS("symbolic links");
    std::filesystem::create_directory_symlink(shared.Path(), linked.Folder(0) / "Import Backups");
    ExportRequest linkedRequest = linked.Request();
    linkedRequest.backupGenerations = 1;
    const auto start = linked.Files();
    for (const char* price : {"1.00", "2.00"})
        ExportToPriceList(Changing(price), linkedRequest);
    EXPECT_TRUE(std::filesystem::exists(shared / "2020" / "undo.jnl"));
    EXPECT_TRUE(std::filesystem::exists(shared / "2021" / "undo.jnl"));
    EXPECT_EQ(test::ReadBytes(shared / "2019" / "kept.txt"), "shared");
    UndoLastExport(linked.Root(), 0);
    UndoLastExport(linked.Root(), 0);
    EXPECT_EQ(linked.Files(), start);
}

// A failure anywhere before an export's commit leaves no backup folder, not
// even "Import Backups" where there was none.
TEST(UndoLastExport, AFailedExportLeavesNoBackupFolder)
{
    auto unkept = [](Shop& shop) {
        ExportRequest request = shop.Request();
        request.backupGenerations = 0;
        ExportToPriceList(MakeGrid({MakeProduct("A")}), request);
    };
    std::uint64_t calls = 0;
    {
        Shop shop;
        unkept(shop);
        test::FaultFileLayer counting(dbase::RealFileLayer());
        ExportToPriceList(Changing("1.00"), shop.Request(), counting);
        calls = counting.Calls();
    }
    int failed = 0;
    for (std::uint64_t call = 1; call <= calls; ++call) {
        SCOPED_TRACE(call);
        Shop shop;
        unkept(shop);
        const auto before = shop.Files();
        test::FaultFileLayer faulty(dbase::RealFileLayer());
        faulty.FailAt(call);
        try {
            ExportToPriceList(Changing("1.00"), shop.Request(), faulty);
        } catch (const Error&) {
            if (shop.Files() == before) {
                ++failed;
                EXPECT_FALSE(std::filesystem::exists(shop.Folder(0) / "Import Backups"));
            }
        }
    }
    EXPECT_GT(failed, 10);
}

// An export stopped at any call past its merge's commit is finished by the
// next open, kept for undoing, and undone as if it had run to its end.
TEST(UndoLastExport, AnExportStoppedPastItsCommitCanBeUndone)
{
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
        test::FaultFileLayer counting(dbase::RealFileLayer());
        ExportToPriceList(Changing("1.00"), shop->Request(), counting);
        calls = counting.Calls();
        merged = shop->Files();
    }
    int finished = 0;
    // From the last call back to the first stop that leaves the price list as it was.
    for (std::uint64_t call = calls; call > 0; --call) {
        SCOPED_TRACE(call);
        auto shop = seeded();
        test::FaultFileLayer stopping(dbase::RealFileLayer());
        stopping.StopAt(call);
        try {
            ExportToPriceList(Changing("1.00"), shop->Request(), stopping);
        } catch (const Error&) {
        }
        dbase::Table::Open(dbase::RealFileLayer(), shop->Folder(0), kPriceListTableFile, "", dbase::Access::ReadOnly)
            ->Close();
        if (shop->Files() == before)
            break;
        ++finished;
        EXPECT_EQ(shop->Files(), merged);
        EXPECT_EQ(ErrorOfUndo(*shop), "(no error)");
        EXPECT_EQ(shop->Files(), before);
    }
    EXPECT_GT(finished, 5);
}

}  // namespace
}  // namespace korvel
