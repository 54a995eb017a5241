#pragma once

// The valid table the fuzz targets start from: F.dbf with a memo file and a
// production index of several kinds of tag. Each target replaces one of its
// three files by the fuzzer's input and keeps the other two valid.

#include <string>

#include "dbase/table.h"

namespace korvel::fuzz {

struct FixtureFiles {
    std::string dbf, dbt, mdx;
};

// Creates F.dbf, F.dbt and F.mdx in `folder` through `files`.
void MakeFixture(dbase::FileLayer& files, const std::filesystem::path& folder);

// The bytes of the fixture's three files, made once in memory.
const FixtureFiles& Fixture();

// Reads every column of every record (up to a bound) the way the merge does,
// and walks every tag; errors thrown by the engine are the expected outcome of
// a damaged file and are swallowed by the caller.
void ReadEverything(dbase::Table& table);

}  // namespace korvel::fuzz
