#include "dbase/query.h"

#include <cstdio>
#include <memory>
#include <unordered_map>

#include "common/error.h"
#include "dbase/query_names.h"
#include "dbase/query_parser.h"

namespace korvel::dbase {

QueryResult::QueryResult(std::vector<QueryColumn> columns, std::vector<std::vector<Value>> rows)
    : columns_(std::move(columns)), rows_(std::move(rows))
{
}

std::optional<std::size_t> QueryResult::ColumnIndex(std::string_view name) const
{
    for (std::size_t i = 0; i < columns_.size(); ++i)
        if (EqualIgnoringCase(columns_[i].name, name))
            return i;
    return std::nullopt;
}

namespace {

struct BoundColumn {
    int table = 0;
    FieldDescriptor field;
    LogicalType type = LogicalType::String;
};

BoundColumn Bind(const std::array<const Table*, 2>& tables, const JoinQuery& query,
                 const QueryColumnRef& ref)
{
    const Table& table = *tables[ref.table];
    std::optional<std::size_t> index = FindFieldIgnoringCase(table.Fields(), ref.column);
    if (!index)
        throw Error("Field '" + ref.column + "' not found in table " + query.tables[ref.table].stem);
    const FieldDescriptor& field = table.Fields()[*index];
    return {ref.table, field, table.ColumnType(field.name)};
}

// The join key of a value as text, so that equal values of one kind meet in a
// hash map; empty for a blank (a blank text too), which joins nothing.
std::optional<std::string> JoinKey(const Value& value)
{
    if (const auto* text = std::get_if<std::string>(&value)) {
        std::string_view trimmed = *text;
        while (!trimmed.empty() && trimmed.back() == ' ')
            trimmed.remove_suffix(1);
        if (trimmed.empty())
            return std::nullopt;
        return "s" + std::string(trimmed);
    }
    double number = 0;
    if (const auto* d = std::get_if<double>(&value))
        number = *d;
    else if (const auto* whole = std::get_if<std::int32_t>(&value))
        number = *whole;
    else if (const auto* flag = std::get_if<bool>(&value))
        return *flag ? "bT" : "bF";
    else
        return std::nullopt;
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "n%.17g", number);
    return std::string(buffer);
}

std::vector<QueryColumn> ResultColumns(const std::vector<BoundColumn>& selected)
{
    std::vector<QueryColumn> columns;
    for (const BoundColumn& column : selected) {
        std::string name = column.field.name;
        auto taken = [&](const std::string& candidate) {
            for (const QueryColumn& earlier : columns)
                if (EqualIgnoringCase(earlier.name, candidate))
                    return true;
            return false;
        };
        for (int suffix = 1; taken(name); ++suffix)
            name = column.field.name + "_" + std::to_string(suffix);
        columns.push_back({name, column.type, column.field});
    }
    return columns;
}

// Physical order: the record numbers of the live records, whatever the active index.
std::vector<std::uint32_t> LiveRecords(const Table& table)
{
    std::vector<std::uint32_t> records;
    for (std::uint32_t record = 1; record <= table.RecordCount(); ++record)
        if (!table.IsDeleted(record))
            records.push_back(record);
    return records;
}

}  // namespace

QueryResult RunQuery(FileLayer& files, const std::filesystem::path& folder, const std::vector<std::string>& lines,
                     const std::vector<OpenTableByStem>& openTables, const RowProgress& progress)
{
    const JoinQuery query = ParseJoinQuery(lines);

    std::array<std::unique_ptr<Table>, 2> owned;
    std::array<const Table*, 2> tables{};
    for (int t = 0; t < 2; ++t) {
        for (const OpenTableByStem& open : openTables)
            if (EqualIgnoringCase(open.stem, query.tables[t].stem))
                tables[t] = open.table;
        if (tables[t] == nullptr) {
            owned[t] = Table::Open(files, folder, query.tables[t].stem + ".dbf", "", Access::ReadOnly);
            tables[t] = owned[t].get();
        }
    }

    std::vector<BoundColumn> selected;
    for (const QueryColumnRef& ref : query.selected)
        selected.push_back(Bind(tables, query, ref));
    const BoundColumn joinFirst = Bind(tables, query, query.joinColumns[0]);
    const BoundColumn joinSecond = Bind(tables, query, query.joinColumns[1]);

    const std::vector<std::uint32_t> firstRecords = LiveRecords(*tables[0]);
    const std::vector<std::uint32_t> secondRecords = LiveRecords(*tables[1]);
    const std::size_t total = firstRecords.size() + secondRecords.size();
    std::size_t done = 0;
    const auto recordRead = [&] {
        ++done;
        if (progress)
            progress(done, total);
    };

    std::unordered_map<std::string, std::vector<std::uint32_t>> secondByKey;
    for (std::uint32_t record : secondRecords) {
        if (auto key = JoinKey(ReadValue(*tables[1], record, joinSecond.field.name, joinSecond.type)))
            secondByKey[*key].push_back(record);
        recordRead();
    }

    std::vector<std::vector<Value>> rows;
    for (std::uint32_t first : firstRecords) {
        recordRead();
        auto key = JoinKey(ReadValue(*tables[0], first, joinFirst.field.name, joinFirst.type));
        if (!key)
            continue;
        auto matches = secondByKey.find(*key);
        if (matches == secondByKey.end())
            continue;
        for (std::uint32_t second : matches->second) {
            const std::uint32_t records[2] = {first, second};
            std::vector<Value> row;
            row.reserve(selected.size());
            for (const BoundColumn& column : selected)
                row.push_back(ReadValue(*tables[column.table], records[column.table], column.field.name, column.type));
            rows.push_back(std::move(row));
        }
    }

    for (auto& table : owned)
        if (table)
            table->Close();
    return QueryResult(ResultColumns(selected), std::move(rows));
}

}  // namespace korvel::dbase
