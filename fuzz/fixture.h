#pragma once

// The valid table the fuzz targets start from: F.dbf with a memo file and a
// production index of several kinds of tag. Each target replaces one of its
// three files by the fuzzer's input and keeps the other two valid.

#include <string>

#include "dbase/table.h"
#include "dbase/memory_file_layer.h"

namespace korvel::fuzz {

struct FixtureFiles {
    std::string dbf, dbt, mdx;
};

// Creates F.dbf, F.dbt and F.mdx in `folder` through `files`.
void MakeFixture(dbase::FileLayer& files, const std::filesystem::path& folder);

// The bytes of the fixture's three files, made once in memory.
const FixtureFiles& Fixture();

// The fixture's table as a crash inside a transaction leaves it: some records
// and memos changed and appended, and the journal that undoes them.
struct CrashedFiles {
    std::string dbf, dbt, mdx, jnl;
};
const CrashedFiles& CrashedFixture();

// Opens table F from these three files, held in `files`, and reads every
// column of every record (up to a bound) the way the merge does, and walks
// every tag. An error thrown by the engine is the expected outcome of a damaged
// file and ends the reading quietly.
void ReadTableFiles(dbase::MemoryFileLayer& files, std::string dbf, std::string dbt, std::string mdx);

}  // namespace korvel::fuzz
