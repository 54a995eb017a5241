/*
 * Runs kvtable's commands on a dBASE table through the real file layer, splitting each path into
 * folder and file name. A load reads the whole tab-separated file and types every cell against the
 * table's columns before writing anything. It then appends the rows, or with a tag appends or
 * updates them one at a time, inside a single transaction that is rolled back on any exception. A
 * dump prints header bytes read straight from the file, then the columns, every record including
 * deleted ones, and each index tag's record order.
 */
#include "commands.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "common/error.h"
#include "common/tab_escape.h"
#include "common/find_file.h"
#include "dbase/batch_move.h"
#include "dbase/dbf_field_codec.h"
#include "dbase/field_types.h"
#include "dbase/query.h"
#include "dbase/query_names.h"
#include "dbase/table_check.h"
#include "tab_file.h"

namespace korvel::kvtable {

using dbase::Access;
using dbase::FieldDescriptor;
using dbase::LogicalType;
using dbase::Table;
using dbase::Value;

namespace {

// Load passes its update tag, or an empty one when it only appends; Dump always passes an empty
// one.
std::unique_ptr<Table> OpenTable(const std::filesystem::path& path, std::string_view tag, Access access)
{
    return Table::Open(dbase::RealFileLayer(), path.parent_path(), path.filename().string(), tag, access);
}

// Binary mode hands the bytes to ParseTabFile as they are, CR LF included.
std::string ReadWholeFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw Error("Cannot open file " + path.string());
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

// "-12", "3.25", "0.5": an optional minus, digits, an optional "." and digits.
std::optional<double> ParseNumber(const std::string& text)
{
    // A leading minus is skipped for the character check only; from_chars still parses it. For
    // example, "-" has no digits and "1.2.3" has two points, so both are refused before
    // from_chars.
    std::size_t i = text.empty() || text[0] != '-' ? 0 : 1;
    std::size_t digits = 0, points = 0;
    for (std::size_t j = i; j < text.size(); ++j) {
        if (text[j] >= '0' && text[j] <= '9')
            ++digits;
        else if (text[j] == '.')
            ++points;
        else
            return std::nullopt;
    }
    if (digits == 0 || points > 1)
        return std::nullopt;
    double value = 0;
    auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    if (result.ec != std::errc() || result.ptr != text.data() + text.size())
        return std::nullopt;
    return value;
}

// Types one cell for its column, or throws an Error naming the line, the column and the escaped
// text.
Value ParseValue(const std::string& text, const FieldDescriptor& field, LogicalType type, int line)
{
    auto fail = [&](const std::string& what) {
        throw Error("line " + std::to_string(line) + ", column " + field.name + ": '" + EscapeTextAndControls(text) + "' " + what);
    };
    // Text and memo cells keep even an empty value as an empty string; an empty cell of any other
    // type becomes a null (monostate).
    if (type == LogicalType::String || type == LogicalType::Memo)
        return text;
    if (text.empty())
        return std::monostate{};
    switch (type) {
    case LogicalType::Float:
    case LogicalType::SmallInt:
    case LogicalType::Integer: {
        std::optional<double> number = ParseNumber(text);
        if (!number)
            fail("is not a number");
        if (type == LogicalType::Float)
            return *number;
        // A whole-number column accepts "3.0" as 3 but refuses "3.5", whose round trip through
        // int32 gives 3.0.
        if (*number != static_cast<double>(static_cast<std::int32_t>(*number)))
            fail("is not a whole number");
        return static_cast<std::int32_t>(*number);
    }
    case LogicalType::Boolean:
        // Only upper-case T and F are flags; "t" or "Y" fail.
        if (text != "T" && text != "F")
            fail("is not a flag (T or F)");
        return text == "T";
    case LogicalType::Date:
        // Only the shape is checked: any eight digits pass, whatever their values, and the text is
        // stored as it is.
        if (text.size() != 8 || text.find_first_not_of("0123456789") != std::string::npos)
            fail("is not a date (YYYYMMDD)");
        return text;
    default:
        return text;
    }
}

// One header column resolved against the table. name is spelled as the table stores it, and writes
// and mappings use that spelling.
struct LoadColumn {
    std::string name;  // as stored
    LogicalType type = LogicalType::String;
    FieldDescriptor field;
};

std::vector<LoadColumn> ResolveHeader(const Table& table, const std::vector<std::string>& header)
{
    std::vector<LoadColumn> columns;
    for (const std::string& name : header) {
        // The match ignores case, so a header "price" finds a field stored as "PRICE".
        std::optional<std::size_t> index = dbase::FindFieldIgnoringCase(table.Fields(), name);
        if (!index)
            throw Error("line 1: Field '" + name + "' not found");
        const FieldDescriptor& field = table.Fields()[*index];
        columns.push_back({field.name, table.ColumnType(field.name), field});
    }
    return columns;
}

std::string Hex(unsigned value, int digits)
{
    char text[16];
    // Zero-padded to `digits` hex digits after "0x", e.g. Hex(3, 2) gives "0x03".
    std::snprintf(text, sizeof text, "0x%0*X", digits, value);
    return text;
}

// The stored text of a number, flag or date column; the value for text and
// memo columns; binary columns in hex.
std::string DumpValue(const Table& table, std::uint32_t record, const FieldDescriptor& field, const std::string& raw)
{
    // The field's bytes within the raw record, taken by its offset and length.
    std::string_view bytes = std::string_view(raw).substr(field.offset, field.length);
    switch (dbase::FieldTypeOf(field.type).form) {
    case dbase::StoredForm::Text:
    case dbase::StoredForm::TextMemo:
        // Text is read through the table's GetText rather than from the record bytes.
        return EscapeTextAndControls(table.GetText(record, field.name));
    case dbase::StoredForm::NumberText:
    case dbase::StoredForm::Flag:
    case dbase::StoredForm::Date:
        return EscapeTextAndControls(dbase::TrimBlanks(bytes));
    // Any other stored form is printed as two upper-case hex digits per byte, e.g. bytes 0x01 0xFF
    // as "01FF".
    default: {
        std::string hex;
        for (char c : bytes) {
            char digits[3];
            std::snprintf(digits, sizeof digits, "%02X", static_cast<unsigned char>(c));
            hex += digits;
        }
        return hex;
    }
    }
}

void DumpHeader(const std::filesystem::path& path, const Table& table, std::ostream& out)
{
    unsigned char header[32] = {};
    auto file = dbase::RealFileLayer().Open(FindPathIgnoringCase(path.parent_path(), path.filename().string()),
                                            dbase::OpenMode::ReadOnly);
    // The first 32 bytes are the dBASE file header. Byte 0 is the version and bytes 1 to 3 the
    // last update as years since 1900, month and day. Bytes 8 to 11 hold the header and record
    // lengths as little-endian 16-bit numbers, and bit 0 of byte 28 is the production index flag.
    file->ReadAt(0, header, sizeof header);
    char date[16];
    std::snprintf(date, sizeof date, "%04d-%02d-%02d", 1900 + header[1], header[2], header[3]);
    out << "file: " << path.filename().string() << "\n"
        << "version: " << Hex(header[0], 2) << "\n"
        << "last update: " << date << "\n"
        << "records: " << table.RecordCount() << "\n"
        << "header length: " << (header[8] | header[9] << 8) << "\n"
        << "record length: " << (header[10] | header[11] << 8) << "\n"
        << "production index: " << (header[28] & 1 ? "yes" : "no") << "\n"
        << "language driver: " << Hex(table.LanguageDriver(), 2) << "\n";
}

}  // namespace

void Create(const std::filesystem::path& table, const dbase::TableSpec& spec)
{
    Table::Create(dbase::RealFileLayer(), table.parent_path(), table.filename().string(), spec);
}

void Load(const std::filesystem::path& path, const std::filesystem::path& file,
          const std::optional<std::string>& updateByTag, std::ostream& out)
{
    // The whole file is parsed and every cell typed before BeginTransaction, so a bad value
    // anywhere fails the load before any record is written.
    const TabFile rows = ParseTabFile(ReadWholeFile(file));
    auto table = OpenTable(path, updateByTag.value_or(""), Access::ReadWrite);
    const std::vector<LoadColumn> columns = ResolveHeader(*table, rows.header);

    std::vector<std::vector<Value>> values;
    for (std::size_t row = 0; row < rows.rows.size(); ++row) {
        std::vector<Value> typed;
        for (std::size_t c = 0; c < columns.size(); ++c)
            typed.push_back(ParseValue(rows.rows[row][c], columns[c].field, columns[c].type, rows.lineNumbers[row]));
        values.push_back(std::move(typed));
    }

    dbase::BatchMoveCounts counts;
    // Everything up to Commit is one transaction; the outer catch calls Rollback on any exception
    // and rethrows it.
    table->BeginTransaction();
    try {
        if (updateByTag) {
            std::vector<dbase::QueryColumn> resultColumns;
            std::vector<std::string> mappings;
            for (const LoadColumn& column : columns) {
                // Each loaded column serves both as a result column and as its own mapping, so
                // AppendOrUpdate pairs file columns with table fields of the same stored name.
                resultColumns.push_back({column.name, column.type, column.field});
                mappings.push_back(column.name);
            }
            // Row by row, so that an error names its line.
            for (std::size_t row = 0; row < values.size(); ++row) {
                try {
                    dbase::BatchMoveCounts one = dbase::AppendOrUpdate(
                        dbase::QueryResult(resultColumns, {std::move(values[row])}), *table, mappings);
                    counts.appended += one.appended;
                    counts.updated += one.updated;
                } catch (const Error& error) {
                    throw Error("line " + std::to_string(rows.lineNumbers[row]) + ": " + error.what());
                }
            }
        } else {
            for (std::size_t row = 0; row < values.size(); ++row) {
                try {
                    table->Append();
                    for (std::size_t c = 0; c < columns.size(); ++c)
                        dbase::WriteValue(*table, columns[c].name, values[row][c]);
                    table->Post();
                } catch (const Error& error) {
                    // Cancel drops the half-written record before the error, prefixed with its
                    // line, goes on to the outer Rollback.
                    table->Cancel();
                    throw Error("line " + std::to_string(rows.lineNumbers[row]) + ": " + error.what());
                }
            }
            // Appends are counted only once every row has posted; updated stays 0 on this path.
            counts.appended = values.size();
        }
        table->Commit();
    } catch (...) {
        table->Rollback();
        throw;
    }
    table->Close();
    // Only now are the rows in the table.
    out << "appended " << counts.appended << ", updated " << counts.updated << "\n";
}

void Dump(const std::filesystem::path& path, std::ostream& out)
{
    auto table = OpenTable(path, "", Access::ReadOnly);
    DumpHeader(path, *table, out);

    out << "columns: " << table->Fields().size() << "\n";
    for (const FieldDescriptor& field : table->Fields())
        out << "  " << field.name << " " << field.type << " " << field.length << " " << int(field.decimals) << " "
            << dbase::LogicalTypeName(table->ColumnType(field.name)) << "\n";

    // The records come under a header line of #, deleted and each field name, all tab-separated.
    out << "records:\n#\tdeleted";
    for (const FieldDescriptor& field : table->Fields())
        out << "\t" << field.name;
    out << "\n";
    // Records are numbered from 1, and deleted ones are printed too, marked with "*".
    for (std::uint32_t record = 1; record <= table->RecordCount(); ++record) {
        const std::string raw = table->RawRecord(record);
        out << record << "\t" << (table->IsDeleted(record) ? "*" : "");
        for (const FieldDescriptor& field : table->Fields())
            out << "\t" << DumpValue(*table, record, field, raw);
        out << "\n";
    }

    // A table without an index prints "tags: 0" and nothing after it.
    dbase::MdxIndex* index = table->Index();
    out << "tags: " << (index ? index->Tags().size() : 0) << "\n";
    if (!index)
        return;
    for (const dbase::TagInfo& tag : index->Tags()) {
        out << "  " << tag.name << " key " << tag.expression;
        if (!tag.forClause.empty())
            out << " for " << tag.forClause;
        out << " type " << tag.keyType << (tag.unique ? " unique" : "") << (tag.descending ? " descending" : "")
            << (tag.maintainable ? "" : " not-maintainable") << "\n    order:";
        // The tag's record numbers in key order, e.g. " 3 1 2" when record 3 has the lowest key.
        for (std::uint32_t record : index->RecordsInOrder(tag.name))
            out << " " << record;
        out << "\n";
    }
}

std::optional<std::string> Check(const std::filesystem::path& path, std::ostream& out)
{
    // Whatever CheckTable writes goes to out, and its result is returned unchanged.
    return dbase::CheckTable(dbase::RealFileLayer(), path.parent_path(), path.filename().string(), out);
}

}  // namespace korvel::kvtable
