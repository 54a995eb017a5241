/*
 * Turns a parsed join query into a plan by binding each column reference to a field position in
 * one of the two open tables, then naming the result columns so that no two names clash.
 * PlanJoinQuery parses the text, finds both FROM tables by stem, binds the selected columns before
 * the join columns, and derives the result names last. JoinKey gives join values a kind-prefixed
 * text key, so values of different kinds never match.
 */
#include "dbase/query.h"

#include <cstdio>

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
    // The first column that matches, ignoring letter case, is returned.
    for (std::size_t i = 0; i < columns_.size(); ++i)
        if (EqualIgnoringCase(columns_[i].name, name))
            return i;
    return std::nullopt;
}

std::optional<std::size_t> JoinPlan::ResultColumn(std::string_view name) const
{
    for (std::size_t i = 0; i < resultColumns.size(); ++i)
        if (EqualIgnoringCase(resultColumns[i].name, name))
            return i;
    return std::nullopt;
}

namespace {

// ref.table is 0 or 1 as the parser resolved it; the field is matched ignoring case and its type
// is taken from the table.
JoinPlan::Column Bind(const std::array<const Table*, 2>& tables, const JoinQuery& query, const QueryColumnRef& ref)
{
    const Table& table = *tables[ref.table];
    std::optional<std::size_t> index = FindFieldIgnoringCase(table.Fields(), ref.column);
    if (!index)
        throw Error("Field '" + ref.column + "' not found in table " + query.tables[ref.table].stem);
    return {ref.table, *index, table.ColumnType(*index)};
}

std::vector<QueryColumn> ResultColumns(const std::array<const Table*, 2>& tables,
                                       const std::vector<JoinPlan::Column>& selected)
{
    std::vector<QueryColumn> columns;
    for (const JoinPlan::Column& column : selected) {
        const FieldDescriptor& field = tables[column.table]->Fields()[column.field];
        std::string name = field.name;
        auto taken = [&](const std::string& candidate) {
            for (const QueryColumn& earlier : columns)
                if (EqualIgnoringCase(earlier.name, candidate))
                    return true;
            return false;
        };
        // A clashing name gets the first free suffix: selecting CODE from both tables gives "CODE"
        // then "CODE_1", and a third gives "CODE_2", because each candidate is checked against all
        // earlier names.
        for (int suffix = 1; taken(name); ++suffix)
            name = field.name + "_" + std::to_string(suffix);
        columns.push_back({name, column.type, field});
    }
    return columns;
}

}  // namespace

JoinPlan PlanJoinQuery(const std::vector<std::string>& lines, const std::vector<OpenTableByStem>& tables)
{
    const JoinQuery query = ParseJoinQuery(lines);
    std::array<const Table*, 2> bound{};
    for (int t = 0; t < 2; ++t) {
        // The loop does not stop at a match, so when several open tables share a stem the last one
        // is bound.
        for (const OpenTableByStem& open : tables)
            if (EqualIgnoringCase(open.stem, query.tables[t].stem))
                bound[t] = open.table;
        if (bound[t] == nullptr)
            throw Error("Table " + query.tables[t].stem + " not found");
    }
    JoinPlan plan;
    // Selected columns are bound before the join columns, so an unknown selected field is reported
    // first.
    for (const QueryColumnRef& ref : query.selected)
        plan.selected.push_back(Bind(bound, query, ref));
    plan.join = {Bind(bound, query, query.joinColumns[0]), Bind(bound, query, query.joinColumns[1])};
    plan.resultColumns = ResultColumns(bound, plan.selected);
    return plan;
}

std::optional<std::string> JoinKey(const Value& value)
{
    if (const auto* text = std::get_if<std::string>(&value)) {
        std::string_view trimmed = *text;
        // Only trailing spaces are dropped, so "AB  " and "AB" match while leading blanks still
        // count.
        while (!trimmed.empty() && trimmed.back() == ' ')
            trimmed.remove_suffix(1);
        if (trimmed.empty())
            return std::nullopt;
        // The "s" prefix keeps the text "1" from matching the number 1, whose key is "n1".
        return "s" + std::string(trimmed);
    }
    // Whole numbers and doubles share the "n" form, so the integer 5 and the double 5.0 both give
    // "n5".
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
    // %.17g prints enough digits that different doubles give different keys: 0.1 gives
    // "n0.10000000000000001".
    std::snprintf(buffer, sizeof buffer, "n%.17g", number);
    return std::string(buffer);
}

}  // namespace korvel::dbase
