// Writing and reading every column type at every level through the Table.

#include <gtest/gtest.h>

#include "common/error.h"
#include "dbase/table.h"
#include "dbf_test_support.h"

namespace korvel::dbase {
namespace {

using test::Column;
using test::ScratchFolder;

// Covers every column type the level accepts. F is added only above level 3, which refuses it when
// a table is created.
TableSpec AllTypesSpec(TableLevel level)
{
    TableSpec spec;
    spec.level = level;
    spec.columns = {Column("CODE", 'C', 25), Column("PRICE", 'N', 10, 2), Column("QTY", 'N', 4),
                    Column("BIG", 'N', 9),   Column("OK", 'L', 1),        Column("WHEN", 'D', 8),
                    Column("NOTE", 'M', 10)};
    if (level != TableLevel::DBase3)
        spec.columns.push_back(Column("RATE", 'F', 12, 4));
    return spec;
}

class RoundTrip : public ::testing::TestWithParam<TableLevel> {};

// Record 1 sets every field and record 2 only CODE, so both written and unset values are checked.
TEST_P(RoundTrip, EveryTypeComesBackAsWritten)
{
    ScratchFolder folder;
    Table::Create(RealFileLayer(), folder.Path(), "ITEMS.DBF", AllTypesSpec(GetParam()));
    // 700 + 12 + 600 = 1312 bytes with CR LF inside, long enough to span several memo blocks.
    const std::string longMemo = std::string(700, 'x') + "\r\nline two\r\n" + std::string(600, 'y');
    {
        // The file and column names are lower case, and lookups ignore case.
        auto table = Table::Open(RealFileLayer(), folder.Path(), "items.dbf", "", Access::ReadWrite);
        table->Append();
        table->SetText("code", "B200 \xC4pfel");
        table->SetDouble("PRICE", 12.5);
        // -12 takes 3 of QTY's 4 characters, and 123456789 fills BIG's 9 exactly.
        table->SetInteger("QTY", -12);
        table->SetInteger("BIG", 123456789);
        table->SetBool("OK", true);
        table->SetText("WHEN", "20240309");
        table->SetText("NOTE", longMemo);
        if (GetParam() != TableLevel::DBase3)
            table->SetDouble("RATE", 1.175);
        table->Post();
        table->Append();
        table->SetText("CODE", "A100");
        table->Post();
        table->Close();
    }
    auto table = Table::Open(RealFileLayer(), folder.Path(), "ITEMS.DBF", "", Access::ReadOnly);
    ASSERT_EQ(table->RecordCount(), 2u);
    EXPECT_EQ(table->GetText(1, "CODE"), "B200 \xC4pfel");
    EXPECT_EQ(table->GetDouble(1, "PRICE"), 12.5);
    // The text of a numeric field keeps its two decimals: 12.5 comes back as 12.50.
    EXPECT_EQ(table->GetText(1, "PRICE"), "12.50");
    EXPECT_EQ(table->GetDouble(1, "QTY"), -12);
    EXPECT_EQ(table->GetDouble(1, "BIG"), 123456789);
    EXPECT_EQ(table->GetBool(1, "OK"), true);
    EXPECT_EQ(table->GetText(1, "WHEN"), "20240309");
    EXPECT_EQ(table->GetText(1, "NOTE"), longMemo);
    if (GetParam() != TableLevel::DBase3) {
        EXPECT_EQ(table->GetDouble(1, "RATE"), 1.175);
    }

    EXPECT_EQ(table->GetText(2, "CODE"), "A100");
    // Unset numeric and logical fields read as nullopt; an unset date or memo reads as empty text.
    EXPECT_EQ(table->GetDouble(2, "PRICE"), std::nullopt);
    EXPECT_EQ(table->GetBool(2, "OK"), std::nullopt);
    EXPECT_EQ(table->GetText(2, "WHEN"), "");
    EXPECT_EQ(table->GetText(2, "NOTE"), "");
    // With no active tag, records come back in file order.
    EXPECT_EQ(table->RecordsInOrder(), (std::vector<std::uint32_t>{1, 2}));
}

INSTANTIATE_TEST_SUITE_P(Levels, RoundTrip,
                         ::testing::Values(TableLevel::DBase3, TableLevel::DBase4, TableLevel::DBase7),
                         [](const ::testing::TestParamInfo<TableLevel>& info) {
                             return info.param == TableLevel::DBase3   ? "DBase3"
                                    : info.param == TableLevel::DBase4 ? "DBase4"
                                                                       : "DBase7";
                         });

}  // namespace
}  // namespace korvel::dbase

namespace korvel::dbase {
namespace {

using test::Column;
using test::ScratchFolder;

TEST(TableIndex, AUniqueTagRefusesASecondEqualKeyOnly)
{
    ScratchFolder folder;
    TableSpec spec;
    spec.columns = {Column("CODE", 'C', 10), Column("PRICE", 'N', 8, 2)};
    // A single tag keyed on CODE. Its fourth member is true here, while the tags of the other
    // tests set it false.
    spec.tags = {TagSpec{"CODE", "CODE", "", true, false}};
    Table::Create(RealFileLayer(), folder.Path(), "U.DBF", spec);
    auto table = Table::Open(RealFileLayer(), folder.Path(), "U.DBF", "CODE", Access::ReadWrite);
    for (const char* code : {"A", "B"}) {
        table->Append();
        table->SetText("CODE", code);
        table->Post();
    }
    table->Append();
    table->SetText("CODE", "A");
    // A second key A is refused. Cancel then drops the pending append, so the table stays at two
    // records.
    EXPECT_THROW(table->Post(), Error);
    table->Cancel();
    table->Edit(1);
    table->SetDouble("PRICE", 2.5);  // its own key stays: no violation
    EXPECT_NO_THROW(table->Post());
    table->Edit(2);
    // Editing record 2 to A would duplicate record 1's key.
    table->SetText("CODE", "A");
    EXPECT_THROW(table->Post(), Error);
    table->Cancel();
    // The refused edit left record 2 unchanged.
    EXPECT_EQ(table->RecordCount(), 2u);
    EXPECT_EQ(table->GetText(2, "CODE"), "B");
    table->Append();
    table->SetText("CODE", "B");
    // Looks up the pending record's key, B, in the tag without posting it; record 2 holds that
    // key.
    EXPECT_EQ(table->FindByActiveKey(), (std::vector<std::uint32_t>{2}));
    table->Cancel();
}

TEST(TableIndex, ActiveTagOrdersRecordsAndFindsKeys)
{
    ScratchFolder folder;
    TableSpec spec;
    spec.columns = {Column("CODE", 'C', 25), Column("NAME", 'C', 20)};
    spec.tags = {TagSpec{"CODE", "CODE", "", false, false}};
    Table::Create(RealFileLayer(), folder.Path(), "Items.Dbf", spec);
    // The index file takes the case of the name given to Create: Items.Dbf gives Items.Mdx.
    EXPECT_TRUE(std::filesystem::exists(folder / "Items.Mdx"));
    {
        // The tag name matches whatever its case, and ActiveTag reports the stored name.
        auto table = Table::Open(RealFileLayer(), folder.Path(), "ITEMS.DBF", "code", Access::ReadWrite);
        EXPECT_EQ(table->ActiveTag(), "CODE");
        for (const char* code : {"B200", "A100", "C300"}) {
            table->Append();
            table->SetText("CODE", code);
            table->Post();
        }
        // C300 becomes A050, so key order is A050 (3), A100 (2), B200 (1).
        table->Edit(3);
        table->SetText("CODE", "A050");
        table->Post();
    }
    auto table = Table::Open(RealFileLayer(), folder.Path(), "items.dbf", "CODE", Access::ReadOnly);
    EXPECT_EQ(table->RecordsInOrder(), (std::vector<std::uint32_t>{3, 2, 1}));
    // NAME has no tag, so opening with it fails.
    EXPECT_THROW(Table::Open(RealFileLayer(), folder.Path(), "items.dbf", "NAME", Access::ReadOnly), Error);
}

}  // namespace
}  // namespace korvel::dbase

namespace korvel::dbase {
namespace {

// Records and memos read in file order are read ahead; what is written in
// between must still be what a later read sees.
TEST(TableReading, ReadAheadNeverHidesAWrite)
{
    test::ScratchFolder folder;
    TableSpec spec;
    spec.columns = {test::Column("CODE", 'C', 60), test::Column("NOTE", 'M', 10)};
    Table::Create(RealFileLayer(), folder.Path(), "R.DBF", spec);
    // Each memo is the record number followed by 1500 to 2199 'm's, so every memo spans several
    // blocks.
    auto memoOf = [](std::uint32_t record) { return std::to_string(record).append(1500 + record % 700, 'm'); };
    auto codeOf = [](std::uint32_t record) { return std::string("C").append(std::to_string(record)); };
    {
        auto table = Table::Open(RealFileLayer(), folder.Path(), "R.DBF", "", Access::ReadWrite);
        // Only the first 200 records get memos. Each of the 3000 records takes 61 bytes, a flag
        // byte plus CODE's 60.
        for (std::uint32_t record = 1; record <= 3000; ++record) {
            table->Append();
            table->SetText("CODE", codeOf(record));
            if (record <= 200)
                table->SetText("NOTE", memoOf(record));
            table->Post();
        }
    }
    auto table = Table::Open(RealFileLayer(), folder.Path(), "R.DBF", "", Access::ReadWrite);
    // Each pass changes a record just ahead of the one it reads.
    auto expectedMemo = [&](std::uint32_t record) { return record == 101 ? std::string("new memo") : memoOf(record); };
    for (std::uint32_t record = 1; record <= 3000; ++record) {
        // Record 1501 is changed while record 1500 is read, so its new code must show even though
        // it lies right after what was just read.
        ASSERT_EQ(table->GetText(record, "CODE"), record == 1501 ? std::string("changed") : codeOf(record));
        if (record <= 200) {
            ASSERT_EQ(table->GetText(record, "NOTE"), expectedMemo(record));
        }
        // Changes the record after the one just read: record 101's memo at record 100, and record
        // 1501's code at 1500.
        if (record == 100 || record == 1500) {
            table->Edit(record + 1);
            if (record == 100)
                table->SetText("NOTE", "new memo");
            else
                table->SetText("CODE", "changed");
            table->Post();
        }
    }
    // Reads every memo again to show that record 101's change held and no other memo was
    // disturbed.
    for (std::uint32_t record = 1; record <= 200; ++record)
        ASSERT_EQ(table->GetText(record, "NOTE"), expectedMemo(record));
}

// A merge reads records in key order, often every few records in file order,
// and changes them: the reads are served ahead from windows, which must show
// every change, and the journal must still put back every original byte.
TEST(TableReading, StridedReadsInATransactionSeeTheirWritesAndRollBack)
{
    test::ScratchFolder folder;
    TableSpec spec;
    spec.columns = {test::Column("CODE", 'C', 250), test::Column("NOTE", 'M', 10)};
    Table::Create(RealFileLayer(), folder.Path(), "S.DBF", spec);
    auto codeOf = [](std::uint32_t record) { return "C" + std::to_string(record); };
    auto memoOf = [](std::uint32_t record) { return std::string(300 + record % 900, 'a' + record % 26); };
    const std::uint32_t records = 1200;  // several read-ahead windows of records and of memos
    {
        auto table = Table::Open(RealFileLayer(), folder.Path(), "S.DBF", "", Access::ReadWrite);
        for (std::uint32_t record = 1; record <= records; ++record) {
            table->Append();
            table->SetText("CODE", codeOf(record));
            table->SetText("NOTE", memoOf(record));
            table->Post();
        }
    }
    // Every file's bytes before the transaction, compared with the files after Rollback.
    const auto before = test::Snapshot(folder.Path());
    // Reads every third record and changes the one after next, which the window already holds.
    auto run = [&](Table& table) {
        // Reads records 1, 4, 7 and so on. When that number is even, it changes the record two
        // after it: reading 4 changes 6, reading 10 changes 12.
        for (std::uint32_t record = 1; record + 2 <= records; record += 3) {
            ASSERT_EQ(table.GetText(record, "CODE"), codeOf(record));
            ASSERT_EQ(table.GetText(record, "NOTE"), memoOf(record));
            ASSERT_EQ(table.GetText(record + 2, "CODE"), codeOf(record + 2));
            if (record % 2 == 0) {
                table.Edit(record + 2);
                table.SetText("CODE", "changed " + codeOf(record + 2));
                table.SetText("NOTE", "new memo");
                table.Post();
                ASSERT_EQ(table.GetText(record + 2, "CODE"), "changed " + codeOf(record + 2));
                ASSERT_EQ(table.GetText(record + 2, "NOTE"), "new memo");
            }
        }
    };
    auto expectChanged = [&](const Table& table) {
        for (std::uint32_t record = 1; record <= records; ++record) {
            // True only for 6, 12, 18 and so on up to 1200: the even multiples of 3, exactly the
            // records that run changes.
            bool changed = record >= 3 && (record - 3) % 3 == 0 && (record - 2) % 2 == 0;
            ASSERT_EQ(table.GetText(record, "CODE"), changed ? "changed " + codeOf(record) : codeOf(record)) << record;
            ASSERT_EQ(table.GetText(record, "NOTE"), changed ? "new memo" : memoOf(record)) << record;
        }
    };

    auto table = Table::Open(RealFileLayer(), folder.Path(), "S.DBF", "", Access::ReadWrite);
    table->BeginTransaction();
    run(*table);
    // The changes must already be visible inside the transaction.
    expectChanged(*table);
    table->Rollback();
    table->Close();
    // Rollback must put back every byte, so each file matches the snapshot.
    EXPECT_EQ(test::Snapshot(folder.Path()), before);

    table = Table::Open(RealFileLayer(), folder.Path(), "S.DBF", "", Access::ReadWrite);
    table->BeginTransaction();
    run(*table);
    table->Commit();
    table->Close();
    // After Commit, a fresh read-only open sees every change.
    expectChanged(*Table::Open(RealFileLayer(), folder.Path(), "S.DBF", "", Access::ReadOnly));
}

}  // namespace
}  // namespace korvel::dbase

namespace korvel::dbase {
namespace {

TEST(TableFiles, CreateRefusesAnExistingTableAndDeleteRemovesEveryFile)
{
    test::ScratchFolder folder;
    TableSpec spec;
    spec.columns = {test::Column("CODE", 'C', 25), test::Column("NOTE", 'M', 10)};
    spec.tags = {TagSpec{"CODE", "CODE", "", false, false}};
    Table::Create(RealFileLayer(), folder.Path(), "KVT.Dbf", spec);
    // The table, memo and index files, each named in the case given to Create.
    EXPECT_EQ(test::Snapshot(folder.Path()).size(), 3u);
    EXPECT_TRUE(std::filesystem::exists(folder / "KVT.Dbt"));
    EXPECT_TRUE(std::filesystem::exists(folder / "KVT.Mdx"));
    // The existing table is found despite the lower-case name.
    EXPECT_THROW(Table::Create(RealFileLayer(), folder.Path(), "kvt.dbf", spec), Error);

    test::WriteBytes(folder / "NEW.JNL", "left by a crash of an earlier NEW.DBF");
    // Create removes the stale journal left for a table of the same name.
    Table::Create(RealFileLayer(), folder.Path(), "new.dbf", spec);
    EXPECT_FALSE(std::filesystem::exists(folder / "NEW.JNL"));
    Table::Delete(RealFileLayer(), folder.Path(), "NEW.DBF");

    std::filesystem::rename(folder / "KVT.Dbt", folder / "kvt.DBT");
    test::WriteBytes(folder / "KVT.jnl", "left by a crash");
    test::WriteBytes(folder / "OTHER.DBF", "another table");
    // Deletes the table with its memo file of different case, its index and its journal; OTHER.DBF
    // is left alone.
    Table::Delete(RealFileLayer(), folder.Path(), "kvt.dbf");
    EXPECT_EQ(test::Snapshot(folder.Path()).size(), 1u);  // only OTHER.DBF
    // The table is gone, so a second Delete throws.
    EXPECT_THROW(Table::Delete(RealFileLayer(), folder.Path(), "KVT.Dbf"), Error);
}

TEST(TableFiles, CreateRefusesColumnsTheLevelCannotHold)
{
    test::ScratchFolder folder;
    const std::pair<TableLevel, ColumnSpec> refused[] = {
        {TableLevel::DBase3, test::Column("RATE", 'F', 10, 2)},
        {TableLevel::DBase4, test::Column("COUNT", 'I', 4)},
        {TableLevel::DBase4, test::Column("PRICE", 'N', 5, 4)},
        {TableLevel::DBase4, test::Column("NAME_TOO_LONG", 'C', 5)},
        {TableLevel::DBase4, test::Column("WIDE", 'C', 255)},
        {TableLevel::DBase4, test::Column("NOTE", 'M', 8)},
    };
    for (const auto& [level, column] : refused) {
        TableSpec spec;
        spec.level = level;
        spec.columns = {column};
        EXPECT_THROW(Table::Create(RealFileLayer(), folder.Path(), "T.DBF", spec), Error) << column.name;
    }
    // Refused creates leave no file behind.
    EXPECT_TRUE(test::Snapshot(folder.Path()).empty());
}

}  // namespace
}  // namespace korvel::dbase
