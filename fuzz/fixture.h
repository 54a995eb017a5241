#pragma once

// The valid table the fuzz targets start from: F.dbf with a memo file and a
// production index of several kinds of tag. Each target replaces one of its
// three files by the fuzzer's input and keeps the other two valid.

#include <string>

#include "dbase/query.h"
#include "dbase/table.h"
#include "dbase/memory_file_layer.h"

namespace korvel::fuzz {

struct FixtureFiles {
    std::string dbf, dbt, mdx;
    std::string jnl;  // empty when there is none
};

// Creates F.dbf, F.dbt and F.mdx in `folder` through `files`.
void MakeFixture(dbase::FileLayer& files, const std::filesystem::path& folder);

// The bytes of the fixture's three files, made once in memory.
const FixtureFiles& Fixture();

// The fixture's files as a stop right past the commit point of a keyed load
// leaves them: the change whole in the journal, which recovery completes.
const FixtureFiles& StoppedFixture();

// The rows a keyed load puts into the fixture (CODE, NAME, PRICE, NOTE), some
// matching records, some new.
dbase::QueryResult LoadRows();

// Opens table F from these three files, held in `files`, and reads every
// column of every record (up to a bound) the way the merge does, and walks
// every tag. An error thrown by the engine is the expected outcome of a damaged
// file and ends the reading quietly.
void ReadTableFiles(dbase::MemoryFileLayer& files, std::string dbf, std::string dbt, std::string mdx);

}  // namespace korvel::fuzz
