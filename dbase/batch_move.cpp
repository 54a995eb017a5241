/*
 * Runs the keyed append-or-update copy from two kinds of source through one template, Move. Move
 * reads rows through the same three calls: ColumnIndex, RowCount and Assign. ResolveMappings first
 * turns the entries into field positions and picks the mappings that feed the active tag. Move
 * then fills a fresh appended buffer with the key fields of each row and searches. It either posts
 * the append, or cancels it and edits the record found. A bad list throws before any row is
 * touched, and a failing row cancels its own edit and rethrows.
 */
#include "dbase/batch_move.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <string_view>

#include "common/error.h"
#include "common/trim.h"
#include "dbase/query_names.h"

namespace korvel::dbase {

namespace {

// The rows of a query result, as the copy reads them.
class QueryRows {
public:
    // Holds a reference, so the result must stay alive while rows are read; here it lives for one
    // Move call.
    explicit QueryRows(const QueryResult& result) : result_(result) {}
    std::optional<std::size_t> ColumnIndex(std::string_view name) const { return result_.ColumnIndex(name); }
    std::size_t RowCount() const { return result_.RowCount(); }
    void Assign(Table& destination, std::size_t row, std::size_t column, std::size_t field) const
    {
        WriteValue(destination, field, result_.At(row, column));
    }

private:
    const QueryResult& result_;
};

// The live records of a table in the order of its active index.
class TableRows {
public:
    // The live records are taken once, in the order of the active index. A row number in Move is a
    // position in this list, not a record number.
    explicit TableRows(const Table& table) : table_(table), records_(table.RecordsInOrder()) {}
    std::optional<std::size_t> ColumnIndex(std::string_view name) const
    {
        return FindFieldIgnoringCase(table_.Fields(), name);
    }
    std::size_t RowCount() const { return records_.size(); }
    void Assign(Table& destination, std::size_t row, std::size_t column, std::size_t field) const
    {
        // records_[row] turns the row position into the source's record number.
        destination.CopyColumn(table_, records_[row], column, field);
    }

private:
    const Table& table_;
    std::vector<std::uint32_t> records_;
};

using Mapping = ColumnMapping;

// Example: " Price = Cost " trims to destination Price and source Cost, and "Name" alone maps Name
// to Name. "A=B=C" fails because its source part holds '='. A destination may appear once, while
// one source may feed several destinations.
std::vector<Mapping> ParseMappings(const SourceColumnLookup& sourceColumn, const Table& destination,
                                   const std::vector<std::string>& entries)
{
    if (entries.empty())
        throw Error("Invalid mapping list: it is empty");
    std::vector<Mapping> mappings;
    for (const std::string& entry : entries) {
        std::string_view text = entry;
        std::size_t equals = text.find('=');
        std::string_view destinationName = TrimAsciiWhiteSpace(text.substr(0, equals));
        // With no '=', substr(0, npos) above took the whole entry.
        std::string_view sourceName = equals == std::string_view::npos ? destinationName : TrimAsciiWhiteSpace(text.substr(equals + 1));
        if (destinationName.empty() || sourceName.empty() || sourceName.find('=') != std::string_view::npos)
            throw Error("Invalid mapping '" + entry + "': expected DEST=SRC or NAME");

        std::optional<std::size_t> destinationIndex = FindFieldIgnoringCase(destination.Fields(), destinationName);
        if (!destinationIndex)
            throw Error("Field '" + std::string(destinationName) + "' not found in the destination");
        std::optional<std::size_t> sourceIndex = sourceColumn(sourceName);
        if (!sourceIndex)
            throw Error("Field '" + std::string(sourceName) + "' not found in the source");

        // The message names the field as the destination declares it, not as typed.
        for (const Mapping& earlier : mappings)
            if (earlier.destination == *destinationIndex)
                throw Error("Invalid mapping '" + entry + "': the field " + destination.Fields()[*destinationIndex].name +
                            " is mapped twice");
        mappings.push_back({*destinationIndex, *sourceIndex});
    }
    return mappings;
}

// The fields an index expression reads: its names that are not followed by "("
// (functions) and stand outside quoted literals, matched to the table's fields.
std::vector<std::size_t> FieldsOfExpression(std::string_view expression, const std::vector<FieldDescriptor>& fields)
{
    std::vector<std::size_t> found;
    std::size_t i = 0;
    while (i < expression.size()) {
        char c = expression[i];
        if (c == '"' || c == '\'') {
            std::size_t close = expression.find(c, i + 1);
            // An unclosed quote skips the rest of the expression, so names after it are not read.
            i = close == std::string_view::npos ? expression.size() : close + 1;
        } else if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
            std::size_t start = i;
            while (i < expression.size() && (std::isalnum(static_cast<unsigned char>(expression[i])) || expression[i] == '_'))
                ++i;
            std::size_t next = i;
            while (next < expression.size() && expression[next] == ' ')
                ++next;
            // Example: "UPPER(LAST)+STR(ID)" yields LAST and then ID. UPPER and STR are followed
            // by '(', even after blanks, so they are skipped.
            bool isFunction = next < expression.size() && expression[next] == '(';
            std::optional<std::size_t> field = FindFieldIgnoringCase(fields, expression.substr(start, i - start));
            // Each field is listed once, in order of first appearance.
            if (!isFunction && field && std::find(found.begin(), found.end(), *field) == found.end())
                found.push_back(*field);
        } else {
            ++i;
        }
    }
    return found;
}

// The mappings that feed the destination's active tag, so that its key can be
// formed in the edit buffer before the search.
std::vector<Mapping> KeyMappings(Table& destination, const std::vector<Mapping>& mappings)
{
    std::string_view tagName = destination.ActiveTag();
    MdxIndex* index = destination.Index();
    if (tagName.empty() || index == nullptr)
        throw Error("The destination table has no active index");
    const TagInfo* tag = nullptr;
    // If several tags match regardless of case, the last one wins.
    for (const TagInfo& candidate : index->Tags())
        if (EqualIgnoringCase(candidate.name, tagName))
            tag = &candidate;
    if (tag == nullptr)
        throw Error("Index tag " + std::string(tagName) + " not found");

    std::vector<std::size_t> keyFields = FieldsOfExpression(tag->expression, destination.Fields());
    if (keyFields.empty())
        throw Error("The key of index tag " + tag->name + " (" + tag->expression + ") names no field of the destination");
    std::vector<Mapping> keyMappings;
    for (std::size_t field : keyFields) {
        const Mapping* found = nullptr;
        for (const Mapping& mapping : mappings)
            if (mapping.destination == field)
                found = &mapping;
        // Without a source for every key field, the search key would be partly blank and could
        // match the wrong record.
        if (found == nullptr)
            throw Error("The key field " + destination.Fields()[field].name + " of index tag " + tag->name +
                        " has no source in the mapping list");
        keyMappings.push_back(*found);
    }
    return keyMappings;
}

template <class Rows>
void Assign(Table& destination, const Rows& source, std::size_t row, const std::vector<Mapping>& mappings)
{
    // Fields are assigned in the order of the mapping list.
    for (const Mapping& mapping : mappings)
        source.Assign(destination, row, mapping.source, mapping.destination);
}

template <class Rows>
BatchMoveCounts Move(const Rows& source, Table& destination, const std::vector<std::string>& entries,
                     const RowProgress& progress)
{
    // Resolving before the loop makes a bad list fail before Append touches the destination.
    const MappingPlan plan = ResolveMappings(
        [&source](std::string_view name) { return source.ColumnIndex(name); }, destination, entries);
    const std::vector<Mapping>& mappings = plan.all;
    const std::vector<Mapping>& keyMappings = plan.key;

    BatchMoveCounts counts;
    for (std::size_t row = 0; row < source.RowCount(); ++row) {
        try {
            // The appended buffer starts blank, so the search key holds only the mapped key
            // values.
            destination.Append();
            Assign(destination, source, row, keyMappings);
            std::vector<std::uint32_t> found = destination.FindByActiveKey();
            if (found.empty()) {
                Assign(destination, source, row, mappings);
                destination.Post();
                ++counts.appended;
            } else {
                // The appended buffer is dropped before the found record is edited. The full
                // mapping then rewrites the key fields with the same values.
                destination.Cancel();
                destination.Edit(found.front());
                Assign(destination, source, row, mappings);
                destination.Post();
                ++counts.updated;
                counts.updatedRecords.push_back(found.front());
            }
        } catch (...) {
            // Only a korvel::Error from Cancel is swallowed here, so the row's original exception
            // is the one rethrown.
            try {
                destination.Cancel();
            } catch (const Error&) {
                // The row's own error is the one to report.
            }
            throw;
        }
        // Example: after the first row the callback gets (1, RowCount()).
        if (progress)
            progress(row + 1, source.RowCount());
    }
    return counts;
}

}  // namespace

MappingPlan ResolveMappings(const SourceColumnLookup& sourceColumn, Table& destination,
                            const std::vector<std::string>& entries)
{
    MappingPlan plan;
    plan.all = ParseMappings(sourceColumn, destination, entries);
    // Key mappings are picked from the parsed list, so parsing must come first.
    plan.key = KeyMappings(destination, plan.all);
    return plan;
}

BatchMoveCounts AppendOrUpdate(const QueryResult& source, Table& destination, const std::vector<std::string>& mappings,
                               const RowProgress& progress)
{
    return Move(QueryRows(source), destination, mappings, progress);
}

BatchMoveCounts AppendOrUpdate(const Table& source, Table& destination, const std::vector<std::string>& mappings,
                               const RowProgress& progress)
{
    // The source's order is fixed here, before any row is moved.
    return Move(TableRows(source), destination, mappings, progress);
}

}  // namespace korvel::dbase
