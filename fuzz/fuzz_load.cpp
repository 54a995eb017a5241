// The writer on damaged files. The fixture's table is caught by a crash inside
// a transaction (its data, memo and index files half changed, its journal
// beside them); the fuzzer's input changes bytes of any of the four files. The
// table is then opened for writing (which undoes the journal) and takes a small
// keyed load in one transaction. That must end in a refusal with a message, or
// in a table that the check accepts whenever it accepted the table before the
// load; and no file but the table's own may appear or change.
//
// Input: a list of 4-byte changes (file 0-3, offset high and low byte, value).
// The files lie in a folder of their own on disk, so that a journal naming a
// file elsewhere would show. libFuzzer ends the process without running exit
// handlers: fuzz/run.sh removes the folder (korvel-fuzz-load-*) afterwards.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "commands.h"
#include "common/error.h"
#include "dbase/batch_move.h"
#include "fixture.h"

namespace {

using namespace korvel;

struct Scratch {
    std::filesystem::path root;   // holds only "table" and "source"
    std::filesystem::path table;  // the table's own files
};

const Scratch& Folders()
{
    static const Scratch scratch = [] {
        // Memory-backed when the system has it: the engine syncs at every commit.
        const std::filesystem::path base =
            std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : std::filesystem::temp_directory_path();
        std::string pattern = (base / "korvel-fuzz-load-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr)
            std::abort();
        Scratch folders{pattern, std::filesystem::path(pattern) / "table"};
        std::filesystem::create_directories(folders.table);
        std::filesystem::create_directories(folders.root / "source");
        dbase::TableSpec spec;
        spec.columns = {{"CODE", 'C', 10, 0}, {"NAME", 'C', 20, 0}, {"PRICE", 'N', 12, 2}, {"NOTE", 'M', 10, 0}};
        dbase::Table::Create(dbase::RealFileLayer(), folders.root / "source", "S.dbf", spec);
        auto source = dbase::Table::Open(dbase::RealFileLayer(), folders.root / "source", "S.dbf", "",
                                         dbase::Access::ReadWrite);
        for (const char* code : {"C3", "N1", "C3", "C17"}) {
            source->Append();
            source->SetText("CODE", code);
            source->SetText("NAME", std::string("loaded ") + code);
            source->SetDouble("PRICE", 12.5);
            source->SetText("NOTE", std::string(700, 'n') + "\r\nend");
            source->Post();
        }
        source->Close();
        return folders;
    }();
    return scratch;
}

void WriteFile(const std::filesystem::path& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::set<std::string> Entries(const std::filesystem::path& folder)
{
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

void Fail(const std::string& what)
{
    std::fprintf(stderr, "fuzz_load: %s\n", what.c_str());
    std::abort();
}

bool CheckAccepts(const std::filesystem::path& dbf)
{
    std::ostringstream ignored;
    try {
        return !kvtable::Check(dbf, ignored).has_value();
    } catch (const Error&) {
        return false;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const Scratch& folders = Folders();
    std::filesystem::remove_all(folders.table);
    std::filesystem::create_directories(folders.table);

    const fuzz::CrashedFiles& crashed = fuzz::CrashedFixture();
    std::string files[4] = {crashed.dbf, crashed.dbt, crashed.mdx, crashed.jnl};
    for (std::size_t i = 0; i + 4 <= size; i += 4) {
        std::string& file = files[data[i] % 4];
        if (!file.empty())
            file[(static_cast<std::size_t>(data[i + 1]) << 8 | data[i + 2]) % file.size()] = static_cast<char>(data[i + 3]);
    }
    const char* names[4] = {"F.dbf", "F.dbt", "F.mdx", "F.jnl"};
    for (int i = 0; i < 4; ++i)
        WriteFile(folders.table / names[i], files[i]);
    const std::filesystem::path dbf = folders.table / "F.dbf";

    try {
        dbase::Table::Open(dbase::RealFileLayer(), folders.table, "F.dbf", "CODE", dbase::Access::ReadWrite)->Close();
    } catch (const Error&) {
        return 0;  // refused: the journal or a file does not fit
    }
    const bool acceptedBefore = CheckAccepts(dbf);
    try {
        auto source = dbase::Table::Open(dbase::RealFileLayer(), folders.root / "source", "S.dbf", "",
                                         dbase::Access::ReadOnly);
        auto table = dbase::Table::Open(dbase::RealFileLayer(), folders.table, "F.dbf", "CODE", dbase::Access::ReadWrite);
        table->BeginTransaction();
        dbase::AppendOrUpdate(*source, *table, {"CODE", "NAME", "PRICE", "NOTE"});
        table->Commit();
        table->Close();
        if (acceptedBefore && !CheckAccepts(dbf))
            Fail("a load into a sound table left it damaged");
    } catch (const Error&) {
        // A refusal with a message is a fine outcome.
    }

    if (Entries(folders.root) != std::set<std::string>{"source", "table"})
        Fail("a file appeared beside the table's folder");
    for (const std::string& name : Entries(folders.table))
        if (name != "F.dbf" && name != "F.dbt" && name != "F.mdx" && name != "F.jnl")
            Fail("the file " + name + " appeared beside the table");
    return 0;
}
