#pragma once

// The merge query: a join of two tables on the equality of one column of each
// (the shape ParseJoinQuery accepts), planned as the columns it reads. And a
// query result held in memory, whose rows another table can take by the keyed
// copy (batch_move.h).
//
// Ownership: a result owns copies of every value (memo texts included).

#include <cstddef>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dbase/query_value.h"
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

// A table the query reads, under its stem.
struct OpenTableByStem {
    std::string stem;  // e.g. "kvt", matched without regard to case
    const Table* table = nullptr;
};

// The query turned into what it reads, instead of rows of text: for each
// selected column and each join column, the table (0 for the first of the
// FROM line) and the field it comes from, with its logical type; and the
// result's column names (the table columns' names as stored, "NAME_1", ...
// for a repeated one). Running the plan gives one row for each pair of live
// records, one of each table, whose join columns have equal JoinKeys, in the
// physical order of the first table and, for one record of it, of the second.
struct JoinPlan {
    struct Column {
        int table = 0;
        std::size_t field = 0;  // in that table's Fields()
        LogicalType type = LogicalType::String;
    };
    std::vector<Column> selected;
    std::array<Column, 2> join;
    std::vector<QueryColumn> resultColumns;  // one per selected column

    // The position of the result column named `name` (any letter case), or empty.
    std::optional<std::size_t> ResultColumn(std::string_view name) const;
};

// Plans the query given as lines of text over `tables` (both FROM tables,
// found by stem). Throws korvel::Error with "Invalid query: ..." for text of
// another shape, "Table ... not found" for a stem not given, and "Field '%s'
// not found in table %s" for a column a table lacks.
JoinPlan PlanJoinQuery(const std::vector<std::string>& lines, const std::vector<OpenTableByStem>& tables);

// What a join column's value is matched by: texts exactly after trailing
// blanks are dropped, numbers and flags by value; empty for a blank value (a
// blank text too), which equals nothing, as NULL in SQL.
std::optional<std::string> JoinKey(const Value& value);

}  // namespace korvel::dbase
