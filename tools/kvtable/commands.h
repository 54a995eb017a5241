#pragma once

// The commands of kvtable, each on one table given as the path of its .dbf.
// Every command throws korvel::Error with a message for the user; Check
// returns the first fault it finds instead, as it is the expected outcome of
// checking a damaged table.

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>

#include "dbase/table.h"

namespace korvel::kvtable {

void Create(const std::filesystem::path& table, const dbase::TableSpec& spec);

// Appends the rows of the tab-delimited file (see tab_file.h), or with
// `updateByTag` runs them through the keyed append-or-update copy with that
// tag active. All rows or none: the load runs in one transaction. Reports the
// counts on `out` once they are committed; an error names the file's line.
void Load(const std::filesystem::path& table, const std::filesystem::path& file,
          const std::optional<std::string>& updateByTag, std::ostream& out);

// Header facts, columns, every record (deleted ones marked "*") and every tag
// with its records in key order.
void Dump(const std::filesystem::path& table, std::ostream& out);

// The engine's CheckTable (dbase/table_check.h): the files, every memo, the
// index's structure and every tag against the records. Writes what was checked
// to `out` and returns the first fault, or empty.
std::optional<std::string> Check(const std::filesystem::path& table, std::ostream& out);

}  // namespace korvel::kvtable
