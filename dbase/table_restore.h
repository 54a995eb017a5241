#pragma once

// Putting a table's files back to earlier bytes (a backup taken before a
// change), all or nothing: the writes go through the table's rollback journal
// as a transaction's do, so a crash midway is undone at the next open and the
// table is either wholly as it was or wholly restored.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "dbase/file_layer.h"

namespace korvel::dbase {

// The bytes of a table's data file (.dbf), memo file (.dbt) and production
// index (.mdx); empty optionals for a table without memo file or index.
struct TableFileContents {
    std::string data;
    std::optional<std::string> memo;
    std::optional<std::string> index;
};

// The table's files as they are, read under the writer's lock after a journal
// left by a crash is undone.
TableFileContents ReadTableFiles(FileLayer& files, const std::filesystem::path& folder, std::string_view dataFileName);

// Under the writer's lock, undoes a journal left by a crash, reads the files
// and hands them to `mayRestore`; when it says yes, writes `earlier` over them
// (each file cut or grown to its earlier size) in one journaled transaction.
// Returns what `mayRestore` said. Throws korvel::Error: "Table ... is in use"
// when another writer holds it, "... does not exist", a file layer's failure
// (the files then stay as they were), or when `earlier` has a memo file or
// index that the table has not, or the other way round.
bool RestoreTableFiles(FileLayer& files, const std::filesystem::path& folder, std::string_view dataFileName,
                       const TableFileContents& earlier,
                       const std::function<bool(const TableFileContents& current)>& mayRestore);

}  // namespace korvel::dbase
