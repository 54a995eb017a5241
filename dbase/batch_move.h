#pragma once

// The keyed append-or-update copy: rows of a query result or of an open table
// go into an open table, matched through the destination's active index.
//
// For each source row, in the source's order (a query result from its first
// row; a table from its first live record in the order of its active index),
// the columns that feed the destination's active tag are assigned to a fresh
// edit buffer and the tag is searched for that key:
//   - found: the first live record found, in tag order, gets every mapped
//     column overwritten; its other columns stay as they were. Further records
//     with the same key are left alone, so a row updates exactly one record.
//   - not found: a record is appended with the mapped columns (the others blank).
// The table keeps every index tag true at each Post().
//
// Values travel typed (see query_value.h); texts cross code pages as
// Windows-1252. From a table, each column goes by Table::CopyColumn, which
// gives the same result and skips the typed detour where it can.
//
// Errors: korvel::Error. A mapping list, source or destination that cannot
// work ("Invalid mapping ...", "Field '%s' not found in the source",
// "Field '%s' not found in the destination", no active index, a key column
// without a source) fails before anything is written. The first row that cannot
// be moved (a key violation on a unique tag, a value that does not fit) stops
// the copy with the table's own message; that row's edit is cancelled and the
// rows moved before it stay. The copy opens no transaction of its own: a caller
// that wants all or nothing wraps it in BeginTransaction/Commit/Rollback.
// Source and destination must be different tables.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <string>
#include <vector>

#include "dbase/query.h"
#include "dbase/row_progress.h"
#include "dbase/table.h"

namespace korvel::dbase {

struct BatchMoveCounts {
    std::size_t appended = 0;
    std::size_t updated = 0;
    std::vector<std::uint32_t> updatedRecords;  // the destination record of each update, in the order of the updates
};

// Columns by position: a destination field and the source column it takes.
struct ColumnMapping {
    std::size_t destination = 0;  // in the destination's fields
    std::size_t source = 0;       // in the source's columns
};

struct MappingPlan {
    std::vector<ColumnMapping> all;  // in the order of the entries
    std::vector<ColumnMapping> key;  // those that feed the destination's active tag
};

// The position of the source column named `name` (any letter case), or empty.
using SourceColumnLookup = std::function<std::optional<std::size_t>(std::string_view name)>;

// The mapping list resolved as AppendOrUpdate resolves it, with its checks and
// messages, for a caller that moves rows itself.
MappingPlan ResolveMappings(const SourceColumnLookup& sourceColumn, Table& destination,
                            const std::vector<std::string>& entries);

// Each entry of `mappings` is "DEST=SRC" (destination column, source column) or
// "NAME" for the same name on both sides; names in any letter case.
// `progress` is told after each row that was moved.
BatchMoveCounts AppendOrUpdate(const QueryResult& source, Table& destination, const std::vector<std::string>& mappings,
                               const RowProgress& progress = {});
BatchMoveCounts AppendOrUpdate(const Table& source, Table& destination, const std::vector<std::string>& mappings,
                               const RowProgress& progress = {});

}  // namespace korvel::dbase
