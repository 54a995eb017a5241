// All-or-nothing writes: transactions over the data, memo and index files,
// undone by Rollback() or by the next open after a crash, checked by stopping
// the "process" at every file call of a multi-row update.

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <atomic>
#include <sstream>
#include <thread>

#include "common/error.h"
#include "tests/support/fault_file_layer.h"
#include "dbase/table.h"
#include "dbase/journal_format.h"
#include "dbase/table_check.h"
#include "dbase/table_journal.h"
#include "dbf_test_support.h"

namespace korvel::dbase {
namespace {

using test::Column;
using test::FaultFileLayer;
using test::MessageOf;
using test::ProcessStopped;
using test::ReadBytes;
using test::Snapshot;
using test::ScratchFolder;
using test::WriteBytes;

using Files = std::map<std::string, std::string>;

void MakeTable(const std::filesystem::path& folder, int records)
{
    TableSpec spec;
    spec.columns = {Column("CODE", 'C', 25), Column("PRICE", 'N', 10, 2), Column("NOTE", 'M', 10)};
    spec.tags = {TagSpec{"CODE", "CODE", "", false, false}};
    Table::Create(RealFileLayer(), folder, "Korvtbl.Dbf", spec);
    auto table = Table::Open(RealFileLayer(), folder, "Korvtbl.Dbf", "CODE", Access::ReadWrite);
    for (int i = 1; i <= records; ++i) {
        table->Append();
        table->SetText("CODE", "P" + std::to_string(1000 + i * 7 % 50));
        table->SetDouble("PRICE", i * 1.25);
        table->SetText("NOTE", "note " + std::to_string(i) + "\r\n" + std::string(i * 40, 'n'));
        table->Post();
    }
    table->Close();
}

// Changes prices, memos and keys of some records and appends others, in one transaction.
void MergeLikeUpdate(FileLayer& files, const std::filesystem::path& folder)
{
    auto table = Table::Open(files, folder, "KORVTBL.DBF", "CODE", Access::ReadWrite);
    table->BeginTransaction();
    for (std::uint32_t record : {2u, 3u, 5u, 8u}) {
        table->Edit(record);
        table->SetDouble("PRICE", 99.5 + record);
        table->SetText("NOTE", "changed " + std::to_string(record) + std::string(700, 'c'));
        if (record == 5)
            table->SetText("CODE", "A0005");
        table->Post();
    }
    for (int i = 0; i < 3; ++i) {
        table->Append();
        table->SetText("CODE", "NEW" + std::to_string(i));
        table->SetText("NOTE", std::string(900, 'a' + i));
        table->Post();
    }
    table->Commit();
    table->Close();
}

void Restore(const std::filesystem::path& folder, const Files& files)
{
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        std::filesystem::remove(entry.path());
    for (const auto& [name, bytes] : files)
        WriteBytes(folder / name, bytes);
}

TEST(Transactions, CommitKeepsAndRollbackRestoresEveryByte)
{
    ScratchFolder folder;
    MakeTable(folder.Path(), 10);
    const Files before = Snapshot(folder.Path());

    auto table = Table::Open(RealFileLayer(), folder.Path(), "Korvtbl.Dbf", "CODE", Access::ReadWrite);
    table->BeginTransaction();
    EXPECT_TRUE(std::filesystem::exists(folder / "Korvtbl.Jnl"));
    table->Edit(1);
    table->SetText("CODE", "ZZZ");
    table->SetText("NOTE", "other");
    table->Post();
    table->Append();
    table->SetText("CODE", "AAA");
    table->Post();
    EXPECT_EQ(table->RecordCount(), 11u);
    EXPECT_EQ(table->GetText(1, "NOTE"), "other");
    table->Rollback();

    EXPECT_EQ(table->RecordCount(), 10u);
    EXPECT_EQ(table->GetText(1, "CODE"), "P1007");
    table->Close();
    EXPECT_EQ(Snapshot(folder.Path()), before);

    table = Table::Open(RealFileLayer(), folder.Path(), "Korvtbl.Dbf", "CODE", Access::ReadWrite);
    table->BeginTransaction();
    table->Edit(1);
    table->SetText("CODE", "ZZZ");
    table->Post();
    table->Commit();
    table->Close();
    EXPECT_FALSE(std::filesystem::exists(folder / "Korvtbl.Jnl"));
    table = Table::Open(RealFileLayer(), folder.Path(), "Korvtbl.Dbf", "CODE", Access::ReadOnly);
    EXPECT_EQ(table->GetText(1, "CODE"), "ZZZ");
    EXPECT_EQ(table->RecordsInOrder().back(), 1u);
}

TEST(Transactions, OpeningAndClosingWithoutChangesWritesNothing)
{
    ScratchFolder folder;
    MakeTable(folder.Path(), 3);
    const Files before = Snapshot(folder.Path());
    auto table = Table::Open(RealFileLayer(), folder.Path(), "Korvtbl.Dbf", "CODE", Access::ReadWrite);
    table->Edit(2);
    table->SetText("CODE", table->GetText(2, "CODE"));
    table->SetText("NOTE", table->GetText(2, "NOTE"));
    table->Post();
    table->Close();
    EXPECT_EQ(Snapshot(folder.Path()), before);
}

// Reads every other record and its memo, as a merge in key order does, and
// changes each: some only in the price, some in the memo too; appends one.
void StridedUpdate(FileLayer& files, const std::filesystem::path& folder)
{
    auto table = Table::Open(files, folder, "KORVTBL.DBF", "CODE", Access::ReadWrite);
    table->BeginTransaction();
    for (std::uint32_t record = 1; record <= table->RecordCount(); record += 2) {
        std::string note = table->GetText(record, "NOTE");
        table->Edit(record);
        table->SetDouble("PRICE", record + 0.5);
        if (record % 3 == 0)
            table->SetText("NOTE", note + " changed");
        table->Post();
    }
    table->Append();
    table->SetText("CODE", "NEW");
    table->Post();
    table->Commit();
    table->Close();
}

using Update = void (*)(FileLayer&, const std::filesystem::path&);

// Runs the update through a fault layer that stops at `call`; then opens the
// table as the next run of the program would, and returns its files.
Files StopAndReopen(Update update, const std::filesystem::path& folder, const Files& before, std::uint64_t call,
                    bool tear)
{
    Restore(folder, before);
    FaultFileLayer faults(RealFileLayer());
    faults.StopAt(call, tear);
    EXPECT_THROW(update(faults, folder), ProcessStopped) << "call " << call;
    Table::Open(RealFileLayer(), folder, "Korvtbl.Dbf", "CODE", Access::ReadWrite)->Close();
    return Snapshot(folder);
}

struct StopCase {
    const char* name;
    Update update;
    int records;
};

void PrintTo(const StopCase& stopCase, std::ostream* out) { *out << stopCase.name; }

class StopAtAnyCall : public ::testing::TestWithParam<StopCase> {};

TEST_P(StopAtAnyCall, LeavesTheTableAsBeforeOrFullyUpdated)
{
    ScratchFolder folder;
    MakeTable(folder.Path(), GetParam().records);
    const Files before = Snapshot(folder.Path());
    FaultFileLayer counter(RealFileLayer());
    GetParam().update(counter, folder.Path());
    const Files after = Snapshot(folder.Path());
    const std::uint64_t calls = counter.Calls();
    ASSERT_NE(before, after);

    int undone = 0;
    int kept = 0;
    for (std::uint64_t call = 1; call <= calls; ++call) {
        for (bool tear : {false, true}) {
            Files result = StopAndReopen(GetParam().update, folder.Path(), before, call, tear);
            if (result == before) {
                ++undone;
            } else {
                EXPECT_EQ(result, after) << "stopped at call " << call << (tear ? " tearing the write" : "");
                ++kept;
            }
        }
    }
    EXPECT_GT(undone, 0);
    EXPECT_GT(kept, 0);
}

INSTANTIATE_TEST_SUITE_P(Transactions, StopAtAnyCall,
                         ::testing::Values(StopCase{"MergeLikeUpdate", MergeLikeUpdate, 10},
                                           StopCase{"StridedUpdate", StridedUpdate, 60}),
                         [](const ::testing::TestParamInfo<StopCase>& info) { return info.param.name; });

// The first call at which a stop leaves a journal and new records past the
// data file's old end: inside the transaction, before its commit point.
std::uint64_t StopInsideTransaction(const std::filesystem::path& folder, const std::filesystem::path& dataFolder,
                                    const Files& before)
{
    for (std::uint64_t call = 1;; ++call) {
        Restore(dataFolder, before);
        FaultFileLayer faults(RealFileLayer());
        faults.StopAt(call);
        try {
            MergeLikeUpdate(faults, folder);
        } catch (const ProcessStopped&) {
        }
        if (!faults.Stopped())
            ADD_FAILURE() << "the update ended without leaving its journal";
        if (!faults.Stopped() || (std::filesystem::exists(dataFolder / "Korvtbl.Jnl") &&
                                  std::filesystem::file_size(dataFolder / "Korvtbl.Dbf") > before.at("Korvtbl.Dbf").size()))
            return call;
    }
}

TEST(Transactions, AReaderUndoesAJournalNoWriterHolds)
{
    ScratchFolder folder;
    MakeTable(folder.Path(), 10);
    const Files before = Snapshot(folder.Path());
    const std::uint64_t stop = StopInsideTransaction(folder.Path(), folder.Path(), before);

    Restore(folder.Path(), before);
    FaultFileLayer faults(RealFileLayer());
    faults.StopAt(stop);
    EXPECT_THROW(MergeLikeUpdate(faults, folder.Path()), ProcessStopped);
    ASSERT_TRUE(std::filesystem::exists(folder / "Korvtbl.Jnl"));
    auto table = Table::Open(RealFileLayer(), folder.Path(), "korvtbl.dbf", "CODE", Access::ReadOnly);
    EXPECT_EQ(table->RecordCount(), 10u);
    table->Close();
    EXPECT_EQ(Snapshot(folder.Path()), before);
}

TEST(Transactions, AFailedCallInsideATransactionCanBeRolledBack)
{
    ScratchFolder folder;
    MakeTable(folder.Path(), 6);
    const Files before = Snapshot(folder.Path());
    FaultFileLayer faults(RealFileLayer());
    auto table = Table::Open(faults, folder.Path(), "Korvtbl.Dbf", "CODE", Access::ReadWrite);
    table->BeginTransaction();
    table->Edit(1);
    table->SetText("NOTE", "a new memo");
    faults.FailAt(faults.Calls() + 1);
    EXPECT_THROW(
        {
            table->Post();
            table->Append();
            table->Post();
        },
        Error);
    table->Cancel();
    table->Rollback();
    table->Close();
    EXPECT_EQ(Snapshot(folder.Path()), before);
}

TEST(Transactions, CallsOutOfTurnAreRefusedAndLeaveTheTableUsable)
{
    ScratchFolder folder;
    MakeTable(folder.Path(), 3);
    auto table = Table::Open(RealFileLayer(), folder.Path(), "Korvtbl.Dbf", "CODE", Access::ReadWrite);
    EXPECT_THROW(table->Commit(), Error);
    EXPECT_THROW(table->Rollback(), Error);
    table->BeginTransaction();
    EXPECT_EQ(MessageOf([&] { table->BeginTransaction(); }), "A transaction is already running on this table");
    table->Append();
    table->SetText("CODE", "INSIDE");
    table->Post();
    table->Commit();
    table->Close();
    EXPECT_THROW(table->Append(), Error);
    EXPECT_EQ(Table::Open(RealFileLayer(), folder.Path(), "Korvtbl.Dbf", "", Access::ReadOnly)->RecordCount(), 4u);
    auto reader = Table::Open(RealFileLayer(), folder.Path(), "Korvtbl.Dbf", "", Access::ReadOnly);
    EXPECT_THROW(reader->BeginTransaction(), Error);
    EXPECT_EQ(reader->RecordCount(), 4u);
}

TEST(Transactions, AFailedBeginLeavesNoWayToWriteUntilReopened)
{
    ScratchFolder folder;
    MakeTable(folder.Path(), 3);
    const Files before = Snapshot(folder.Path());
    for (std::uint64_t step = 1; step <= 4; ++step) {  // create, write, sync the journal, sync the folder
        FaultFileLayer faults(RealFileLayer());
        auto table = Table::Open(faults, folder.Path(), "Korvtbl.Dbf", "CODE", Access::ReadWrite);
        faults.FailAt(faults.Calls() + step);
        EXPECT_THROW(table->BeginTransaction(), Error) << step;
        EXPECT_FALSE(std::filesystem::exists(folder / "Korvtbl.Jnl")) << "a failed Begin left its journal, step " << step;
        EXPECT_THROW(table->Append(), Error);
        table->Close();
        Table::Open(RealFileLayer(), folder.Path(), "Korvtbl.Dbf", "CODE", Access::ReadWrite)->Close();
        EXPECT_EQ(Snapshot(folder.Path()), before) << step;
    }
}

TEST(Locking, ASecondWriterIsRefusedWithAClearMessage)
{
    ScratchFolder folder;
    MakeTable(folder.Path(), 2);
    auto writer = Table::Open(RealFileLayer(), folder.Path(), "Korvtbl.Dbf", "", Access::ReadWrite);
    try {
        Table::Open(RealFileLayer(), folder.Path(), "korvtbl.dbf", "", Access::ReadWrite);
        FAIL() << "a second writer got in";
    } catch (const Error& error) {
        EXPECT_NE(std::string(error.what()).find("is in use"), std::string::npos) << error.what();
    }
    EXPECT_THROW(Table::Delete(RealFileLayer(), folder.Path(), "Korvtbl.Dbf"), Error);

#ifndef _WIN32
    // Another process is refused the same way. (A Windows lock belongs to its
    // handle, so the second open above already is the other process's case.)
    pid_t child = fork();
    if (child == 0) {
        int status = 0;
        try {
            Table::Open(RealFileLayer(), folder.Path(), "Korvtbl.Dbf", "", Access::ReadWrite);
            status = 1;
        } catch (const Error&) {
            status = 0;
        }
        _exit(status);
    }
    int status = -1;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
#endif

    // Readers are not held up by a writer.
    EXPECT_EQ(Table::Open(RealFileLayer(), folder.Path(), "Korvtbl.Dbf", "", Access::ReadOnly)->RecordCount(), 2u);
    writer->Close();
    EXPECT_NO_THROW(Table::Open(RealFileLayer(), folder.Path(), "Korvtbl.Dbf", "", Access::ReadWrite));
}

// The journal on its own, with a sync point every 64 bytes: overlapping
// overwrites, writes past the end and a truncation, small overwrites close
// together (written back as one), read back through the journaled files at
// every step.
struct JournalStep {
    int file;
    std::int64_t offset;  // -1: truncate to `size`
    std::size_t size;
    char fill;
};

const JournalStep kSteps[] = {
    {0, 10, 50, 'a'},  {0, 30, 40, 'b'},  {0, 990, 30, 'c'}, {1, 0, 20, 'd'}, {0, 20, 5, 'e'},
    {0, 1100, 10, 'f'}, {1, 490, 100, 'g'}, {0, -1, 500, 0},  {0, 600, 8, 'h'}, {1, 5, 300, 'i'},
    {0, 200, 4, 'p'},   {0, 640, 8, 'j'},   {0, 620, 4, 'k'},  {1, 100, 2, 'l'},  {1, 4000, 3, 'm'},
    {1, 110, 2, 'n'},
};

struct JournalFixture {
    ScratchFolder folder;
    Files original;
    JournalFixture()
    {
        std::string a(1000, '\0'), b(500, '\0');
        for (std::size_t i = 0; i < a.size(); ++i)
            a[i] = static_cast<char>('0' + i % 37);
        for (std::size_t i = 0; i < b.size(); ++i)
            b[i] = static_cast<char>('A' + i % 23);
        original = {{"t.dbf", a}, {"t.dbt", b}};
        Restore(folder.Path(), original);
    }
};

// Runs every step (with Commit when `commit`), checking reads against a model; returns the model.
Files RunJournalSteps(FileLayer& layer, const std::filesystem::path& folder, const Files& original, bool commit)
{
    Journal journal(layer, folder / "t.jnl", 64);
    std::unique_ptr<File> files[2] = {journal.Files().Open(folder / "t.dbf", OpenMode::ReadWrite),
                                      journal.Files().Open(folder / "t.dbt", OpenMode::ReadWrite)};
    std::string model[2] = {original.at("t.dbf"), original.at("t.dbt")};
    journal.Begin();
    for (const JournalStep& step : kSteps) {
        std::string& content = model[step.file];
        if (step.offset < 0) {
            files[step.file]->Truncate(step.size);
            content.resize(step.size);
        } else {
            std::string bytes(step.size, step.fill);
            // Inside the file the writer says what it overwrites, as the table does.
            if (step.offset + bytes.size() <= content.size())
                files[step.file]->Overwrite(step.offset, bytes.data(), bytes.size(), content.data() + step.offset);
            else
                files[step.file]->WriteAt(step.offset, bytes.data(), bytes.size());
            if (content.size() < step.offset + bytes.size())
                content.resize(step.offset + bytes.size(), '\0');
            content.replace(step.offset, bytes.size(), bytes);
        }
        for (int f = 0; f < 2; ++f) {
            std::string seen(files[f]->Size(), '\0');
            seen.resize(files[f]->ReadAt(0, seen.data(), seen.size()));
            EXPECT_EQ(seen, model[f]);
        }
    }
    if (commit)
        journal.Commit();
    else
        journal.Rollback();
    return {{"t.dbf", model[0]}, {"t.dbt", model[1]}};
}

TEST(Journal, ReadsSeeHeldWritesAndRollbackRestoresTheFiles)
{
    JournalFixture fixture;
    RunJournalSteps(RealFileLayer(), fixture.folder.Path(), fixture.original, false);
    EXPECT_EQ(Snapshot(fixture.folder.Path()), fixture.original);
    Files committed = RunJournalSteps(RealFileLayer(), fixture.folder.Path(), fixture.original, true);
    EXPECT_EQ(Snapshot(fixture.folder.Path()), committed);
}

TEST(Journal, RecoveryAfterAStopAtAnyCallGivesTheOldOrTheNewFiles)
{
    JournalFixture fixture;
    FaultFileLayer counter(RealFileLayer());
    const Files committed = RunJournalSteps(counter, fixture.folder.Path(), fixture.original, true);
    const std::uint64_t calls = counter.Calls();
    for (std::uint64_t call = 1; call <= calls; ++call) {
        for (bool tear : {false, true}) {
            Restore(fixture.folder.Path(), fixture.original);
            FaultFileLayer faults(RealFileLayer());
            faults.StopAt(call, tear);
            EXPECT_THROW(RunJournalSteps(faults, fixture.folder.Path(), fixture.original, true), ProcessStopped);
            Journal::Recover(RealFileLayer(), fixture.folder / "t.jnl", {fixture.folder / "t.dbf", fixture.folder / "t.dbt"});
            Files result = Snapshot(fixture.folder.Path());
            if (result != fixture.original) {
                EXPECT_EQ(result, committed) << "stopped at call " << call << (tear ? " tearing the write" : "");
            }
        }
    }
}

// A journal made by hand, in the format of table_journal.h.
class CraftedJournal {
public:
    explicit CraftedJournal(const std::vector<std::pair<std::string, std::uint64_t>>& files)
    {
        bytes_ = "KVJRNL01";
        std::string header;
        Put(header, files.size(), 4);
        for (const auto& [name, size] : files) {
            Put(header, size, 8);
            Put(header, name.size(), 2);
            header += name;
        }
        bytes_ += header;
        Put(bytes_, Crc(header), 4);
    }
    void Entry(std::uint32_t file, std::uint64_t offset, const std::string& original)
    {
        std::string entry;
        Put(entry, file, 4);
        Put(entry, offset, 8);
        Put(entry, original.size(), 4);
        entry += original;
        bytes_ += entry;
        Put(bytes_, Crc(entry), 4);
    }
    const std::string& Bytes() const { return bytes_; }

private:
    static void Put(std::string& out, std::uint64_t value, int bytes)
    {
        for (int i = 0; i < bytes; ++i)
            out += static_cast<char>(value >> (8 * i));
    }
    static std::uint32_t Crc(const std::string& data)
    {
        std::uint32_t crc = 0xFFFFFFFFu;
        for (unsigned char c : data) {
            crc ^= c;
            for (int k = 0; k < 8; ++k)
                crc = (crc & 1) ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
        }
        return crc ^ 0xFFFFFFFFu;
    }
    std::string bytes_;
};

// A journal is outside input: recovery restores only the table's own files,
// by the table's paths, and refuses a journal whose names or sizes do not fit
// them, touching nothing (also on a read-only open).
TEST(Recovery, AJournalNamingOtherFilesOrNotFittingTheirSizesIsRefused)
{
    ScratchFolder outer;
    const std::filesystem::path folder = outer / "tables";
    std::filesystem::create_directory(folder);
    MakeTable(folder, 4);
    WriteBytes(outer / "victim.txt", "precious");
    const std::uint64_t dbfSize = std::filesystem::file_size(folder / "Korvtbl.Dbf");
    const std::uint64_t dbtSize = std::filesystem::file_size(folder / "Korvtbl.Dbt");

    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::uint64_t>> files;
        std::uint32_t file;
        std::uint64_t offset;
        std::string message;
    };
    const Case cases[] = {
        {"a name out of the folder", {{"../victim.txt", 3}}, 0, 0, "is not one of the table's files"},
        {"an absolute name", {{(outer / "victim.txt").string(), 3}}, 0, 0, "is not one of the table's files"},
        {"a stranger beside the table", {{"Korvtbl.Dbf", dbfSize}, {"victim.txt", 3}}, 1, 0,
         "is not one of the table's files"},
        {"a file named twice", {{"Korvtbl.Dbf", dbfSize}, {"KORVTBL.DBF", dbfSize}}, 1, 0, "twice"},
        {"an entry past the size at the start", {{"Korvtbl.Dbf", 100}}, 0, 98, "lies past the 100 bytes"},
        {"an entry for a file it does not list", {{"Korvtbl.Dbf", dbfSize}}, 1, 0, "file number 1 of 1"},
        {"a file longer at the start than now", {{"Korvtbl.Dbf", dbfSize}, {"Korvtbl.Dbt", dbtSize + 512}}, 0, 0,
         "fewer than the " + std::to_string(dbtSize + 512)},
    };
    for (const Case& c : cases) {
        CraftedJournal journal(c.files);
        journal.Entry(c.file, c.offset, "PWNED");
        const Files before = Snapshot(folder);
        WriteBytes(folder / "Korvtbl.Jnl", journal.Bytes());
        for (Access access : {Access::ReadOnly, Access::ReadWrite}) {
            std::string message =
                MessageOf([&] { Table::Open(RealFileLayer(), folder, "Korvtbl.Dbf", "CODE", access); });
            EXPECT_NE(message.find("Korvtbl.Jnl"), std::string::npos) << c.what << ": " << message;
            EXPECT_NE(message.find(c.message), std::string::npos) << c.what << ": " << message;
            EXPECT_EQ(ReadBytes(outer / "victim.txt"), "precious") << c.what;
            Files now = Snapshot(folder);
            now.erase("Korvtbl.Jnl");
            EXPECT_EQ(now, before) << c.what;
        }
        std::filesystem::remove(folder / "Korvtbl.Jnl");
    }

    // A journal that fits is played back, whatever letter case it names the files in.
    const Files before = Snapshot(folder);
    std::string dbf = before.at("Korvtbl.Dbf");
    CraftedJournal journal({{"KORVTBL.DBF", dbf.size()}});
    journal.Entry(0, dbf.size() - 6, dbf.substr(dbf.size() - 6));
    dbf.replace(dbf.size() - 6, 5, "XXXXX");
    WriteBytes(folder / "Korvtbl.Dbf", dbf);
    WriteBytes(folder / "Korvtbl.Jnl", journal.Bytes());
    Table::Open(RealFileLayer(), folder, "Korvtbl.Dbf", "CODE", Access::ReadOnly)->Close();
    EXPECT_EQ(Snapshot(folder), before);
}

// An index whose free-node list points at a live node would have the next
// keyed load reuse it: the table refuses to open for writing, changing nothing.
TEST(DamagedIndex, AWriterRefusesAFreeListThatPointsAtALiveNode)
{
    ScratchFolder folder;
    MakeTable(folder.Path(), 200);
    std::string mdx = ReadBytes(folder / "Korvtbl.Mdx");
    const std::uint32_t root = static_cast<unsigned char>(mdx[4 * 512]) | static_cast<unsigned char>(mdx[4 * 512 + 1]) << 8;
    ASSERT_GT(root, 4u);
    mdx[36] = static_cast<char>(root);
    mdx[37] = static_cast<char>(root >> 8);
    WriteBytes(folder / "Korvtbl.Mdx", mdx);
    const Files before = Snapshot(folder.Path());
    std::string message = MessageOf([&] { MergeLikeUpdate(RealFileLayer(), folder.Path()); });
    EXPECT_NE(message.find("The index of "), std::string::npos) << message;
    EXPECT_NE(message.find("is damaged (Korvtbl.Mdx: the free-node list reaches page " + std::to_string(root) +
                           ", which is in use)"),
              std::string::npos)
        << message;
    EXPECT_EQ(Snapshot(folder.Path()), before);
    // Reading still works.
    EXPECT_EQ(Table::Open(RealFileLayer(), folder.Path(), "Korvtbl.Dbf", "CODE", Access::ReadOnly)->RecordCount(), 200u);
}

// One table has one journal whatever path reaches it: a crash through linked
// files is undone when the table is opened through its real folder.
TEST(Recovery, AJournalLiesBesideTheRealDataFileWhateverLinkReachedIt)
{
    KORVEL_SKIP_REST_ON_WINDOWS("symbolic links");
    ScratchFolder outer;
    const std::filesystem::path real = outer / "real";
    const std::filesystem::path linked = outer / "linked";
    std::filesystem::create_directory(real);
    std::filesystem::create_directory(linked);
    MakeTable(real, 10);
    for (const char* name : {"Korvtbl.Dbf", "Korvtbl.Dbt", "Korvtbl.Mdx"})
        std::filesystem::create_symlink(real / name, linked / name);
    const Files before = Snapshot(real);

    const std::uint64_t stop = StopInsideTransaction(linked, real, before);
    Restore(real, before);
    FaultFileLayer faults(RealFileLayer());
    faults.StopAt(stop);
    EXPECT_THROW(MergeLikeUpdate(faults, linked), ProcessStopped);
    EXPECT_TRUE(std::filesystem::exists(real / "Korvtbl.Jnl"));
    EXPECT_FALSE(std::filesystem::exists(linked / "Korvtbl.Jnl"));

    Table::Open(RealFileLayer(), real, "Korvtbl.Dbf", "CODE", Access::ReadOnly)->Close();
    EXPECT_EQ(Snapshot(real), before);
}


// ---- The table is shared with another engine that knows nothing of our journal.

// The files' bytes inside their sizes before the transaction: what another engine reads.
Files OldParts(const Files& now, const Files& before)
{
    Files parts;
    for (const auto& [name, bytes] : before)
        if (now.count(name) != 0)
            parts[name] = now.at(name).substr(0, bytes.size());
    return parts;
}

TEST(SharedTable, UntilTheCommitAnotherEngineReadsTheTableAsItWas)
{
    ScratchFolder folder;
    MakeTable(folder.Path(), 10);
    const Files before = Snapshot(folder.Path());
    auto table = Table::Open(RealFileLayer(), folder.Path(), "Korvtbl.Dbf", "CODE", Access::ReadWrite);
    table->BeginTransaction();
    for (std::uint32_t record = 1; record <= 10; record += 3) {
        table->Edit(record);
        table->SetDouble("PRICE", 900 + record);
        table->SetText("NOTE", "changed " + std::to_string(record));
        table->Post();
    }
    // Enough new memos that some reach the disk before the commit, past the memo file's end.
    for (int i = 0; i < 2000; ++i) {
        table->Append();
        table->SetText("CODE", "NEW" + std::to_string(i));
        table->SetText("NOTE", std::string(600, 'x'));
        table->Post();
    }
    Files during = Snapshot(folder.Path());
    during.erase("Korvtbl.Jnl");
    EXPECT_GT(during.at("Korvtbl.Dbt").size(), before.at("Korvtbl.Dbt").size());
    EXPECT_EQ(OldParts(during, before), before);

    // A copy of the files as they stand, read without the journal, as another engine would.
    ScratchFolder copy;
    for (const auto& [name, bytes] : during)
        WriteBytes(copy / name, bytes);
    auto reader = Table::Open(RealFileLayer(), copy.Path(), "Korvtbl.Dbf", "CODE", Access::ReadOnly);
    EXPECT_EQ(reader->RecordCount(), 10u);
    EXPECT_EQ(reader->GetText(1, "PRICE"), "1.25");
    reader->Close();

    table->Commit();
    table->Close();
    auto after = Table::Open(RealFileLayer(), folder.Path(), "Korvtbl.Dbf", "CODE", Access::ReadOnly);
    EXPECT_EQ(after->RecordCount(), 2010u);
    EXPECT_EQ(after->GetText(1, "PRICE"), "901.00");
}

// The first call at which stopping MergeLikeUpdate leaves a journal of the
// kind `committed` asks for; 0 when there is none.
std::uint64_t StopLeaving(bool committed, const std::filesystem::path& folder, const Files& before)
{
    FaultFileLayer counter(RealFileLayer());
    MergeLikeUpdate(counter, folder);
    const std::uint64_t calls = counter.Calls();
    for (std::uint64_t call = 1; call <= calls; ++call) {
        Restore(folder, before);
        FaultFileLayer faults(RealFileLayer());
        faults.StopAt(call);
        EXPECT_THROW(MergeLikeUpdate(faults, folder), ProcessStopped);
        if (!std::filesystem::exists(folder / "Korvtbl.Jnl"))
            continue;
        auto journal = RealFileLayer().Open(folder / "Korvtbl.Jnl", OpenMode::ReadOnly);
        const auto contents = journal::ReadContents(*journal, "journal");
        if (!contents)
            continue;  // a journal without its header changed nothing
        const bool hasCommit = contents->commit.has_value();
        // Past the commit point: stopped while the change is written into the table.
        if (hasCommit == committed && (!committed || Snapshot(folder).at("Korvtbl.Dbf") != before.at("Korvtbl.Dbf")))
            return call;
    }
    return 0;
}

// Another program writes the table after our change was interrupted, blind
// to the journal, as a dBASE engine appends (written here by hand from the
// format): a record after the last one the header counts, the end marker
// after it, and the header's record count one up.
void AnotherProgramAppends(const std::filesystem::path& folder)
{
    std::string dbf = ReadBytes(folder / "Korvtbl.Dbf");
    auto u16 = [&](std::size_t at) { return std::size_t{static_cast<unsigned char>(dbf[at])} | static_cast<unsigned char>(dbf[at + 1]) << 8; };
    const std::size_t headerLength = u16(8), recordLength = u16(10);
    const std::uint32_t count = static_cast<std::uint32_t>(u16(4) | u16(6) << 16);
    std::string record(recordLength, ' ');
    record.replace(1, 4, "HOST");
    dbf.resize(headerLength + std::size_t{count} * recordLength);
    dbf += record + "\x1A";
    for (int i = 0; i < 4; ++i)
        dbf[4 + i] = static_cast<char>((count + 1) >> (8 * i));
    WriteBytes(folder / "Korvtbl.Dbf", dbf);
}

// An interrupted change is never played over what another program wrote
// since: the next open changes nothing, sets the journal aside, says what
// happened; the other program's record stays, and later opens work.
TEST(SharedTable, AJournalIsNotPlayedOverAnotherProgramsLaterWrite)
{
    for (bool committed : {false, true}) {
        SCOPED_TRACE(committed ? "stopped past the commit point" : "stopped before the commit point");
        ScratchFolder folder;
        MakeTable(folder.Path(), 10);
        const Files before = Snapshot(folder.Path());
        const std::uint64_t stop = StopLeaving(committed, folder.Path(), before);
        ASSERT_NE(stop, 0u);
        Restore(folder.Path(), before);
        FaultFileLayer faults(RealFileLayer());
        faults.StopAt(stop);
        EXPECT_THROW(MergeLikeUpdate(faults, folder.Path()), ProcessStopped);
        AnotherProgramAppends(folder.Path());
        Files hosts = Snapshot(folder.Path());
        hosts.erase("Korvtbl.Jnl");

        for (Access access : {Access::ReadOnly, Access::ReadWrite}) {
            if (!std::filesystem::exists(folder / "Korvtbl.Jnl"))
                break;
            const std::string message =
                MessageOf([&] { Table::Open(RealFileLayer(), folder.Path(), "Korvtbl.Dbf", "CODE", access); });
            EXPECT_NE(message.find("another program has changed the table since"), std::string::npos) << message;
            EXPECT_NE(message.find("kept as"), std::string::npos) << message;
        }
        Files now = Snapshot(folder.Path());
        std::size_t asides = 0;
        for (auto it = now.begin(); it != now.end();)
            if (it->first.find(".aside") != std::string::npos) {
                ++asides;
                it = now.erase(it);
            } else {
                ++it;
            }
        EXPECT_EQ(asides, 1u);
        EXPECT_EQ(now, hosts) << "the next open changed the other program's table";
        auto table = Table::Open(RealFileLayer(), folder.Path(), "Korvtbl.Dbf", "", Access::ReadOnly);
        EXPECT_EQ(table->GetText(table->RecordCount(), "CODE"), "HOST");
    }
}

// A record another program changed in place after our change was interrupted
// before its commit point is no part of ours: recovery cuts off only what our
// change put past the files' ends, and the other program's change stays.
TEST(SharedTable, RecoveryBeforeTheCommitKeepsAnotherProgramsUpdate)
{
    ScratchFolder folder;
    MakeTable(folder.Path(), 10);
    const Files before = Snapshot(folder.Path());
    const std::uint64_t stop = StopLeaving(false, folder.Path(), before);
    ASSERT_NE(stop, 0u);
    Restore(folder.Path(), before);
    FaultFileLayer faults(RealFileLayer());
    faults.StopAt(stop);
    EXPECT_THROW(MergeLikeUpdate(faults, folder.Path()), ProcessStopped);
    std::filesystem::rename(folder / "Korvtbl.Jnl", folder / "hidden");
    {
        auto host = Table::Open(RealFileLayer(), folder.Path(), "Korvtbl.Dbf", "CODE", Access::ReadWrite);
        host->Edit(7);
        host->SetDouble("PRICE", 77.77);
        host->Post();
        host->Close();
    }
    std::filesystem::rename(folder / "hidden", folder / "Korvtbl.Jnl");

    auto table = Table::Open(RealFileLayer(), folder.Path(), "Korvtbl.Dbf", "CODE", Access::ReadOnly);
    EXPECT_EQ(table->RecordCount(), 10u);
    EXPECT_EQ(table->GetText(7, "PRICE"), "77.77");
    EXPECT_FALSE(std::filesystem::exists(folder / "Korvtbl.Jnl"));
}

// Right after a crash the files are not what they will be: a check says that
// an interrupted change is pending and what the next open makes of the
// table, and changes nothing.
TEST(SharedTable, ACheckRightAfterACrashSaysWhatTheNextOpenWillDo)
{
    for (bool committed : {false, true}) {
        ScratchFolder folder;
        MakeTable(folder.Path(), 10);
        const Files before = Snapshot(folder.Path());
        const std::uint64_t stop = StopLeaving(committed, folder.Path(), before);
        ASSERT_NE(stop, 0u);
        Restore(folder.Path(), before);
        FaultFileLayer faults(RealFileLayer());
        faults.StopAt(stop);
        EXPECT_THROW(MergeLikeUpdate(faults, folder.Path()), ProcessStopped);
        const Files crashed = Snapshot(folder.Path());
        std::ostringstream out;
        const std::optional<std::string> fault = CheckTable(RealFileLayer(), folder.Path(), "Korvtbl.Dbf", out);
        ASSERT_TRUE(fault.has_value());
        EXPECT_NE(fault->find("An interrupted change is pending"), std::string::npos) << *fault;
        EXPECT_NE(fault->find(committed ? "the next open completes it" : "the next open undoes it"), std::string::npos)
            << *fault;
        EXPECT_NE(fault->find(committed ? "13 records" : "10 records"), std::string::npos) << *fault;
        EXPECT_EQ(Snapshot(folder.Path()), crashed);
    }
}

// Files on a read-only medium: reads work, anything else fails as the system says.
class ReadOnlyMedium final : public FileLayer {
public:
    std::unique_ptr<File> Open(const std::filesystem::path& path, OpenMode mode) override
    {
        if (mode != OpenMode::ReadOnly)
            throw Error("Cannot open file " + path.string() + ": Read-only file system");
        return RealFileLayer().Open(path, mode);
    }
    bool Exists(const std::filesystem::path& path) override { return RealFileLayer().Exists(path); }
    void Rename(const std::filesystem::path& from, const std::filesystem::path&) override
    {
        throw Error("Cannot rename " + from.string() + ": Read-only file system");
    }
    void Remove(const std::filesystem::path& path) override
    {
        throw Error("Cannot delete " + path.string() + ": Read-only file system");
    }
    std::vector<std::string> ListFolder(const std::filesystem::path& folder) override
    {
        return RealFileLayer().ListFolder(folder);
    }
    PathKind KindOf(const std::filesystem::path& path) override { return RealFileLayer().KindOf(path); }
    bool CreateFolder(const std::filesystem::path& folder) override
    {
        throw Error("Cannot make the folder " + folder.string() + ": Read-only file system");
    }
    bool RemoveEmptyFolder(const std::filesystem::path& folder) override
    {
        throw Error("Cannot remove the folder " + folder.string() + ": Read-only file system");
    }
    void SyncFolder(const std::filesystem::path&) override {}
};

TEST(Recovery, ALeftoverJournalOnAReadOnlyMediumIsNamedOrIgnoredWhenEmpty)
{
    ScratchFolder folder;
    MakeTable(folder.Path(), 10);
    const Files before = Snapshot(folder.Path());
    ReadOnlyMedium medium;

    // A journal without its header changed nothing: the table reads as it stands.
    for (const std::string& leftover : {std::string(), std::string("KVJRNL01\x02")}) {
        WriteBytes(folder / "Korvtbl.Jnl", leftover);
        EXPECT_EQ(Table::Open(medium, folder.Path(), "Korvtbl.Dbf", "CODE", Access::ReadOnly)->RecordCount(), 10u);
    }

    // One with changes to undo says what is wrong and what to do.
    std::filesystem::remove(folder / "Korvtbl.Jnl");
    FaultFileLayer counter(RealFileLayer());
    MergeLikeUpdate(counter, folder.Path());
    const std::uint64_t calls = counter.Calls();
    Restore(folder.Path(), before);
    FaultFileLayer faults(RealFileLayer());
    faults.StopAt(calls - 3);  // inside Commit, after the journal is written
    EXPECT_THROW(MergeLikeUpdate(faults, folder.Path()), ProcessStopped);
    const Files stopped = Snapshot(folder.Path());
    std::string message =
        MessageOf([&] { Table::Open(medium, folder.Path(), "Korvtbl.Dbf", "CODE", Access::ReadOnly); });
    EXPECT_NE(message.find("its journal " + (folder / "Korvtbl.Jnl").string() + " holds changes"), std::string::npos)
        << message;
    EXPECT_NE(message.find("needs write access"), std::string::npos) << message;
    EXPECT_EQ(Snapshot(folder.Path()), stopped);
}

// A reader never sees a transaction half done: one that opens during it waits
// for the commit, and a transaction waits for the readers already open.
// A reader never sees a transaction half done: while it runs, readers open
// at once and see the table as it was; its commit waits for them to close
// before it writes the change into the files, and later readers see all of it.
TEST(Locking, ReadersAndATransactionKeepApart)
{
    ScratchFolder folder;
    MakeTable(folder.Path(), 10);
    auto writer = Table::Open(RealFileLayer(), folder.Path(), "Korvtbl.Dbf", "CODE", Access::ReadWrite);
    writer->BeginTransaction();
    for (std::uint32_t record = 1; record <= 10; ++record) {
        writer->Edit(record);
        writer->SetDouble("PRICE", 500 + record);
        writer->Post();
    }
    writer->Append();
    writer->SetText("CODE", "NEW");
    writer->Post();

    auto during = Table::Open(RealFileLayer(), folder.Path(), "Korvtbl.Dbf", "CODE", Access::ReadOnly);
    EXPECT_EQ(during->RecordCount(), 10u);
    EXPECT_EQ(during->GetText(3, "PRICE"), "3.75");

    std::atomic<bool> closed{false};
    std::thread closer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_EQ(during->GetText(3, "PRICE"), "3.75") << "the reader still sees the table as it was";
        closed = true;
        during->Close();
    });
    writer->Commit();
    EXPECT_TRUE(closed) << "the commit wrote while a reader was open";
    closer.join();

    auto after = Table::Open(RealFileLayer(), folder.Path(), "Korvtbl.Dbf", "CODE", Access::ReadOnly);
    EXPECT_EQ(after->RecordCount(), 11u);
    EXPECT_EQ(after->GetText(3, "PRICE"), "503.00");
    after->Close();
    writer->Close();
}

}  // namespace
}  // namespace korvel::dbase
