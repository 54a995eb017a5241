// Transactions against a power loss at any file call: whatever the disk kept
// of the writes no sync had made durable, the next open finds the table as it
// was before the transaction or fully changed, and a power loss during that
// recovery changes nothing either.

#include <gtest/gtest.h>

#include "common/error.h"
#include "tests/support/fault_file_layer.h"
#include "dbase/table.h"
#include "tests/support/power_loss_file_layer.h"

namespace korvel::dbase {
namespace {

using test::FaultFileLayer;
using test::PowerLoss;
using test::PowerLossFileLayer;
using test::ProcessStopped;
using Files = std::map<std::string, std::string>;

const std::filesystem::path kFolder = "/disk";

std::unique_ptr<PowerLossFileLayer> DiskWith(const Files& files)
{
    auto disk = std::make_unique<PowerLossFileLayer>();
    for (const auto& [name, bytes] : files)
        disk->Put(kFolder / name, bytes);
    return disk;
}

Files MakeTable()
{
    PowerLossFileLayer disk;
    TableSpec spec;
    spec.columns = {{"CODE", 'C', 12, 0}, {"PRICE", 'N', 10, 2}, {"NOTE", 'M', 10, 0}};
    spec.tags = {TagSpec{"CODE", "CODE", "", false, false}};
    Table::Create(disk, kFolder, "T.DBF", spec);
    auto table = Table::Open(disk, kFolder, "T.DBF", "CODE", Access::ReadWrite);
    for (int i = 1; i <= 40; ++i) {
        table->Append();
        table->SetText("CODE", "P" + std::to_string(1000 + i * 7 % 50));
        table->SetDouble("PRICE", i * 1.25);
        table->SetText("NOTE", "note " + std::to_string(i) + std::string(i * 30, 'n'));
        table->Post();
    }
    table->Close();
    return disk.Files();
}

// Prices, memos and keys of some records changed, others appended, in one
// transaction with a sync point every few entries.
void Update(FileLayer& files)
{
    auto table = Table::Open(files, kFolder, "T.DBF", "CODE", Access::ReadWrite);
    table->BeginTransaction();
    for (std::uint32_t record = 1; record <= 40; record += 3) {
        table->Edit(record);
        table->SetDouble("PRICE", 99.5 + record);
        if (record % 2 == 0)
            table->SetText("NOTE", "changed " + std::string(700, 'c'));
        if (record % 5 == 0)
            table->SetText("CODE", "A" + std::to_string(record));
        table->Post();
    }
    for (int i = 0; i < 4; ++i) {
        table->Append();
        table->SetText("CODE", "NEW" + std::to_string(i));
        table->SetText("NOTE", std::string(900, 'a' + i));
        table->Post();
    }
    table->Commit();
    table->Close();
}

void Reopen(FileLayer& files) { Table::Open(files, kFolder, "T.DBF", "CODE", Access::ReadWrite)->Close(); }

struct Loss {
    PowerLoss kind;
    unsigned seed;
    const char* name;
};
const Loss kLosses[] = {{PowerLoss::LoseAll, 0, "everything unsynced lost"},
                        {PowerLoss::KeepAll, 0, "everything kept"},
                        {PowerLoss::KeepTableLoseJournal, 0, "table kept, journal and folder lost"},
                        {PowerLoss::Random, 1, "random 1"},
                        {PowerLoss::Random, 2, "random 2"},
                        {PowerLoss::Random, 3, "random 3"}};

// The files after the power loss `loss` at call `call` of `action` (none: after it ended).
Files CrashAt(const Files& start, void (*action)(FileLayer&), std::uint64_t call, const Loss& loss)
{
    auto disk = DiskWith(start);
    {
        FaultFileLayer faults(*disk);
        faults.StopAt(call);
        try {
            action(faults);
        } catch (const ProcessStopped&) {
        }
    }
    disk->Crash(loss.kind, loss.seed + static_cast<unsigned>(call) * 7);
    return disk->Files();
}

std::uint64_t CallsOf(const Files& start, void (*action)(FileLayer&))
{
    auto disk = DiskWith(start);
    FaultFileLayer counter(*disk);
    action(counter);
    return counter.Calls();
}

// The files the next open leaves, or a description of its error.
Files Recovered(const Files& crashed)
{
    auto disk = DiskWith(crashed);
    try {
        Reopen(*disk);
    } catch (const Error& error) {
        return {{"error", error.what()}};
    }
    return disk->Files();
}

TEST(PowerLoss, AtAnyCallOfATransactionTheTableIsAsBeforeOrFullyChanged)
{
    const Files before = MakeTable();
    auto done = DiskWith(before);
    Update(*done);
    const Files after = done->Files();
    ASSERT_NE(before, after);
    const std::uint64_t calls = CallsOf(before, Update);

    int undone = 0;
    for (std::uint64_t call = 1; call <= calls + 1; ++call) {
        for (const Loss& loss : kLosses) {
            const Files result = Recovered(CrashAt(before, Update, call, loss));
            if (result == before && call <= calls) {
                ++undone;
                continue;
            }
            EXPECT_EQ(result, after) << "power lost at call " << call << " of " << calls << ", " << loss.name;
        }
    }
    EXPECT_GT(undone, 0);
}

// The calls at which a stop leaves a journal to recover from: the first, the
// last (past the commit point, while the change is written into the table)
// and one between them.
std::vector<std::uint64_t> StopsLeavingAJournal(const Files& before)
{
    std::vector<std::uint64_t> leaving;
    const std::uint64_t calls = CallsOf(before, Update);
    for (std::uint64_t call = 1; call <= calls; ++call)
        if (CrashAt(before, Update, call, kLosses[1]).count("T.JNL") != 0)
            leaving.push_back(call);
    if (leaving.size() < 3)
        return leaving;
    return {leaving.front(), leaving[leaving.size() / 2], leaving.back()};
}

TEST(PowerLoss, DuringRecoveryNothingIsLost)
{
    const Files before = MakeTable();
    auto done = DiskWith(before);
    Update(*done);
    const Files after = done->Files();
    const std::vector<std::uint64_t> stops = StopsLeavingAJournal(before);
    ASSERT_EQ(stops.size(), 3u);
    for (std::uint64_t stop : stops) {
        const Files crashed = CrashAt(before, Update, stop, kLosses[1]);
        const Files recovered = Recovered(crashed);
        EXPECT_TRUE(recovered == before || recovered == after) << "stopped at call " << stop;
        const std::uint64_t recoveryCalls = CallsOf(crashed, Reopen);
        for (std::uint64_t call = 1; call <= recoveryCalls; ++call)
            for (const Loss& loss : kLosses)
                EXPECT_EQ(Recovered(CrashAt(crashed, Reopen, call, loss)), recovered)
                    << "stopped at call " << stop << ", power lost at call " << call << " of recovery, " << loss.name;
    }
}

// A journal that recovery removed must stay removed through a later power
// loss, or it would be played again over what was written after it.
TEST(PowerLoss, AnUndoneJournalStaysGone)
{
    const Files before = MakeTable();
    for (std::uint64_t stop : StopsLeavingAJournal(before)) {
        SCOPED_TRACE("stopped at call " + std::to_string(stop));
        const Files crashed = CrashAt(before, Update, stop, kLosses[1]);
        ASSERT_EQ(crashed.count("T.JNL"), 1u);
        const std::uint32_t recovered = [&] {
            auto disk = DiskWith(Recovered(crashed));
            return Table::Open(*disk, kFolder, "T.DBF", "CODE", Access::ReadOnly)->RecordCount();
        }();
        for (const Loss& loss : kLosses) {
            auto disk = DiskWith(crashed);
            {
                auto table = Table::Open(*disk, kFolder, "T.DBF", "CODE", Access::ReadWrite);
                table->Append();
                table->SetText("CODE", "LATER");
                table->Post();
                table->Close();
            }
            disk->Crash(loss.kind, loss.seed);
            auto table = Table::Open(*disk, kFolder, "T.DBF", "CODE", Access::ReadOnly);
            ASSERT_EQ(table->RecordCount(), recovered + 1) << loss.name;
            EXPECT_EQ(table->GetText(recovered + 1, "CODE"), "LATER") << loss.name;
        }
    }
}

}  // namespace
}  // namespace korvel::dbase
