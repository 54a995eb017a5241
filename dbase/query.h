#pragma once

// The merge query: a join of two tables of one folder on the equality of one
// column of each (the shape ParseJoinQuery accepts), run to completion into a
// read-only result held in memory.
//
// Ownership: the result owns copies of every value (memo texts included), so it
// stays readable after its tables are closed, changed or deleted. RunQuery opens
// the tables read-only and closes them before it returns, except those the
// caller passes as already open: a table this process holds open for writing
// cannot be opened a second time (its files are locked), so the caller lends it.
//
// Errors: korvel::Error with "Invalid query: ..." for text of another shape,
// the table's message when a table cannot be opened, and
// "Field '%s' not found in table %s" for a column a table lacks. Nothing is
// written.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dbase/file_layer.h"
#include "dbase/query_value.h"
#include "dbase/row_progress.h"
#include "dbase/table.h"

namespace korvel::dbase {

struct QueryColumn {
    std::string name;  // the table column's name as stored (upper case); "NAME_1", ... for a repeated name
    LogicalType type = LogicalType::String;
    FieldDescriptor field;  // the column as its table describes it
};

class QueryResult {
public:
    QueryResult() = default;
    QueryResult(std::vector<QueryColumn> columns, std::vector<std::vector<Value>> rows);

    const std::vector<QueryColumn>& Columns() const { return columns_; }
    // The position of the column named `name` (any letter case), or empty.
    std::optional<std::size_t> ColumnIndex(std::string_view name) const;

    std::size_t RowCount() const { return rows_.size(); }
    const Value& At(std::size_t row, std::size_t column) const { return rows_.at(row).at(column); }

private:
    std::vector<QueryColumn> columns_;
    std::vector<std::vector<Value>> rows_;
};

// A table the caller holds open, lent to the query under its stem.
struct OpenTableByStem {
    std::string stem;  // e.g. "kvt", matched without regard to case
    const Table* table = nullptr;
};

// Runs the query given as lines of text over the tables of `folder`, each found
// by its stem plus ".dbf" in any letter case, or taken from `openTables` when
// its stem is there (read in its live records, whatever its active index).
//
// One row for each pair of live records, one of each table, whose join columns
// are equal: texts compared exactly after trailing blanks are dropped, numbers
// and flags by value; a blank value equals nothing (as NULL in SQL). Rows come in
// the physical order of the first table, and for one record of the first table
// in the physical order of the second. `progress` is told as each record is read,
// those of the second table first, out of both tables' live records.
QueryResult RunQuery(FileLayer& files, const std::filesystem::path& folder, const std::vector<std::string>& lines,
                     const std::vector<OpenTableByStem>& openTables = {}, const RowProgress& progress = {});

}  // namespace korvel::dbase
