/*
 * Makes the fuzz targets' starting files and reads tables the way a merge would. MakeFixture
 * writes a 40-record table through any file layer, and Fixture runs it once into memory and keeps
 * the bytes. StoppedFixture replays a keyed load of LoadRows over those bytes, halting it at each
 * file-layer call in turn. It keeps the files of the first halt whose journal holds a commit.
 * ReadTableFiles puts three given files under /t and reads every record and tag, turning engine
 * errors into a quiet return.
 */
#include "fixture.h"

#include "common/error.h"
#include "dbase/batch_move.h"
#include "tests/support/fault_file_layer.h"
#include "dbase/journal_format.h"
#include "dbase/query_value.h"
#include "dbase/memory_file_layer.h"

namespace korvel::fuzz {

void MakeFixture(dbase::FileLayer& files, const std::filesystem::path& folder)
{
    dbase::TableSpec spec;
    // The columns cover the character, numeric, logical, date and memo types. The tags cover a
    // plain field, an expression and a filtered tag.
    spec.columns = {{"CODE", 'C', 10, 0}, {"NAME", 'C', 20, 0}, {"PRICE", 'N', 12, 2}, {"QTY", 'N', 4, 0},
                    {"OK", 'L', 1, 0},    {"WHEN", 'D', 8, 0},  {"NOTE", 'M', 10, 0}};
    spec.tags = {{"CODE", "CODE", "", false, false},
                 {"BYNAME", "UPPER(NAME)", "", false, true},
                 {"PRICE", "PRICE", "", false, false},
                 {"WHEN", "WHEN", "", false, false},
                 {"PRICED", "CODE", "PRICE > 0", true, false}};
    dbase::Table::Create(files, folder, "F.dbf", spec);

    auto table = dbase::Table::Open(files, folder, "F.dbf", "CODE", dbase::Access::ReadWrite);
    for (int i = 0; i < 40; ++i) {
        table->Append();
        // 7 and 40 share no factor, so each code C0 to C39 appears once, out of order: i=1 gives
        // C7, i=6 gives C2.
        table->SetText("CODE", "C" + std::to_string((i * 7) % 40));
        // The byte after "name" is outside ASCII, so the names carry a non-ASCII character.
        table->SetText("NAME", std::string(1, static_cast<char>('a' + i % 26)) + "name\xE9");
        // Every fifth record leaves PRICE unset, and i below 10 gives negatives (i=2 is -10), so
        // the PRICE > 0 tag leaves records out.
        if (i % 5 != 0)
            table->SetDouble("PRICE", (i - 10) * 1.25);
        table->SetInteger("QTY", i - 20);
        table->SetBool("OK", i % 2 == 0);
        if (i % 3 != 0)
            table->SetText("WHEN", "2024" + std::string(i % 12 < 9 ? "0" : "") + std::to_string(i % 12 + 1) + "15");
        if (i % 4 != 0)
            table->SetText("NOTE", std::string(static_cast<std::size_t>(i) * 37, static_cast<char>('A' + i % 26)) + "\r\nend");
        table->Post();
    }
    table->Close();
}

const FixtureFiles& Fixture()
{
    // The local static is built once, so every later call returns the same bytes. There is no
    // journal, so jnl is empty.
    static const FixtureFiles files = [] {
        dbase::MemoryFileLayer memory;
        MakeFixture(memory, "/fixture");
        return FixtureFiles{memory.Bytes("/fixture/F.dbf"), memory.Bytes("/fixture/F.dbt"), memory.Bytes("/fixture/F.mdx"), ""};
    }();
    return files;
}

dbase::QueryResult LoadRows()
{
    using dbase::LogicalType;
    std::vector<dbase::QueryColumn> columns = {{"CODE", LogicalType::String, {"CODE", 'C', 10, 0, 1}},
                                               {"NAME", LogicalType::String, {"NAME", 'C', 20, 0, 11}},
                                               {"PRICE", LogicalType::Float, {"PRICE", 'N', 12, 2, 31}},
                                               {"NOTE", LogicalType::Memo, {"NOTE", 'M', 10, 0, 52}}};
    std::vector<std::vector<dbase::Value>> rows;
    // The codes are C0, C9, C18, C27, C36 and C45. The first five match fixture records and C45 is
    // new; the notes run from 0 to 1500 characters.
    for (int i = 0; i < 6; ++i)
        rows.push_back({std::string("C") + std::to_string(i * 9), std::string("loaded ") + std::to_string(i),
                        i * 2.5, std::string(static_cast<std::size_t>(i) * 300, static_cast<char>('k' + i))});
    return dbase::QueryResult(columns, rows);
}

const FixtureFiles& StoppedFixture()
{
    static const FixtureFiles files = [] {
        auto load = [](dbase::FileLayer& layer) {
            auto table = dbase::Table::Open(layer, "/fixture", "F.dbf", "CODE", dbase::Access::ReadWrite);
            table->BeginTransaction();
            dbase::AppendOrUpdate(LoadRows(), *table, {"CODE", "NAME", "PRICE", "NOTE"});
            table->Commit();
            table->Close();
        };
        auto fresh = [] {
            auto memory = std::make_unique<dbase::MemoryFileLayer>();
            memory->Put("/fixture/F.dbf", Fixture().dbf);
            memory->Put("/fixture/F.dbt", Fixture().dbt);
            memory->Put("/fixture/F.mdx", Fixture().mdx);
            return memory;
        };
        // A full load through the counting layer gives the number of file calls, which bounds the
        // search below.
        auto counted = fresh();
        test::FaultFileLayer counter(*counted);
        load(counter);
        // Stopped right past its commit point: a journal whose change recovery completes.
        std::unique_ptr<dbase::MemoryFileLayer> stopped;
        // Each try starts from fresh copies of the fixture and halts at the next call. If no try
        // leaves a committed journal, the files of the last try are kept.
        for (std::uint64_t call = 1; call <= counter.Calls(); ++call) {
            stopped = fresh();
            test::FaultFileLayer faults(*stopped);
            faults.StopAt(call);
            try {
                load(faults);
            } catch (const test::ProcessStopped&) {
            }
            if (stopped->Exists("/fixture/F.jnl")) {
                auto journal = stopped->Open("/fixture/F.jnl", dbase::OpenMode::ReadOnly);
                const auto contents = dbase::journal::ReadContents(*journal, "F.jnl");
                if (contents && contents->commit)
                    break;
            }
        }
        return FixtureFiles{stopped->Bytes("/fixture/F.dbf"), stopped->Bytes("/fixture/F.dbt"),
                            stopped->Bytes("/fixture/F.mdx"), stopped->Bytes("/fixture/F.jnl")};
    }();
    return files;
}

namespace {

void ReadEverything(dbase::Table& table)
{
    // At most 2000 records are read, whatever count a damaged header claims. The values are thrown
    // away, since only reading them matters.
    const std::uint32_t records = std::min<std::uint32_t>(table.RecordCount(), 2000);
    for (std::uint32_t record = 1; record <= records; ++record) {
        table.IsDeleted(record);
        table.RawRecord(record);
        for (const dbase::FieldDescriptor& field : table.Fields())
            dbase::ReadValue(table, record, field.name, table.ColumnType(field.name));
    }
    if (dbase::MdxIndex* index = table.Index()) {
        index->WriteRefusal();
        for (const dbase::TagInfo& tag : index->Tags()) {
            index->RecordsInOrder(tag.name);
            // Each tag is searched with the raw bytes of the first 50 records at most.
            for (std::uint32_t record = 1; record <= std::min<std::uint32_t>(records, 50); ++record)
                index->FindEqual(tag.name, table.RawRecord(record));
        }
    }
}

}  // namespace

void ReadTableFiles(dbase::MemoryFileLayer& files, std::string dbf, std::string dbt, std::string mdx)
{
    files.Put("/t/F.dbf", std::move(dbf));
    files.Put("/t/F.dbt", std::move(dbt));
    files.Put("/t/F.mdx", std::move(mdx));
    try {
        // The table opens read-only with no active tag, so reading never writes the damaged files.
        auto table = dbase::Table::Open(files, "/t", "F.dbf", "", dbase::Access::ReadOnly);
        ReadEverything(*table);
    } catch (const Error&) {
        // A damaged file is refused with a message.
    }
}

}  // namespace korvel::fuzz
