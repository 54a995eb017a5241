#include "commands.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

#include "common/error.h"
#include "common/find_file.h"
#include "dbase/batch_move.h"
#include "dbase/collation.h"
#include "dbase/key_expression.h"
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

std::unique_ptr<Table> OpenTable(const std::filesystem::path& path, std::string_view tag, Access access)
{
    return Table::Open(dbase::RealFileLayer(), path.parent_path(), path.filename().string(), tag, access);
}

std::string ReadWholeFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw Error("Cannot open file " + path.string());
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

std::string Trim(std::string_view text)
{
    std::size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos)
        return "";
    std::size_t last = text.find_last_not_of(' ');
    return std::string(text.substr(first, last - first + 1));
}

// "-12", "3.25", "0.5": an optional minus, digits, an optional "." and digits.
std::optional<double> ParseNumber(const std::string& text)
{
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

Value ParseValue(const std::string& text, const FieldDescriptor& field, LogicalType type, int line)
{
    auto fail = [&](const std::string& what) {
        throw Error("line " + std::to_string(line) + ", column " + field.name + ": '" + EscapeValue(text) + "' " + what);
    };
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
        if (*number != static_cast<double>(static_cast<std::int32_t>(*number)))
            fail("is not a whole number");
        return static_cast<std::int32_t>(*number);
    }
    case LogicalType::Boolean:
        if (text != "T" && text != "F")
            fail("is not a flag (T or F)");
        return text == "T";
    case LogicalType::Date:
        if (text.size() != 8 || text.find_first_not_of("0123456789") != std::string::npos)
            fail("is not a date (YYYYMMDD)");
        return text;
    default:
        return text;
    }
}

struct LoadColumn {
    std::string name;  // as stored
    LogicalType type = LogicalType::String;
    FieldDescriptor field;
};

std::vector<LoadColumn> ResolveHeader(const Table& table, const std::vector<std::string>& header)
{
    std::vector<LoadColumn> columns;
    for (const std::string& name : header) {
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
    std::snprintf(text, sizeof text, "0x%0*X", digits, value);
    return text;
}

// The stored text of a number, flag or date column; the value for text and
// memo columns; binary columns in hex.
std::string DumpValue(const Table& table, std::uint32_t record, const FieldDescriptor& field, const std::string& raw)
{
    std::string_view bytes = std::string_view(raw).substr(field.offset, field.length);
    switch (field.type) {
    case 'C':
    case 'M':
        return EscapeValue(table.GetText(record, field.name));
    case 'N':
    case 'F':
    case 'L':
    case 'D':
        return EscapeValue(Trim(bytes));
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

// Keys compared as the index orders them: character keys byte by byte after
// padding to the key width, numbers by value, dates as YYYYMMDD text.
int CompareKeys(const dbase::ExpressionValue& a, const dbase::ExpressionValue& b, std::size_t width)
{
    switch (a.type) {
    case dbase::ValueType::Number:
        return dbase::CompareDecimals(a.number, b.number);
    case dbase::ValueType::Logical:
        return static_cast<int>(a.logical) - static_cast<int>(b.logical);
    case dbase::ValueType::Date: {
        // An index sorts a blank date after every real one.
        const bool blankA = a.text.find_first_not_of(' ') == std::string::npos;
        const bool blankB = b.text.find_first_not_of(' ') == std::string::npos;
        if (blankA || blankB)
            return static_cast<int>(blankA) - static_cast<int>(blankB);
        break;
    }
    case dbase::ValueType::Character:
        break;
    }
    std::string left = a.text, right = b.text;
    left.resize(std::max(width, left.size()), ' ');
    right.resize(std::max(width, right.size()), ' ');
    return left.compare(right);  // char_traits<char> compares as unsigned bytes
}

std::string KeyText(const dbase::ExpressionValue& key)
{
    if (key.type == dbase::ValueType::Number)
        return dbase::FormatDecimal(key.number, 20, 6);
    if (key.type == dbase::ValueType::Logical)
        return key.logical ? ".T." : ".F.";
    return EscapeValue(key.text);
}

std::optional<std::string> CheckTag(const Table& table, dbase::MdxIndex& index, const dbase::TagInfo& tag,
                                    std::ostream& out)
{
    const std::string name = "tag " + tag.name + ": ";
    std::optional<dbase::KeyExpression> key, condition;
    try {
        key = dbase::KeyExpression::Parse(tag.expression, table.Fields());
        if (!tag.forClause.empty())
            condition = dbase::KeyExpression::Parse(tag.forClause, table.Fields());
    } catch (const Error& error) {
        out << name << "not checked, its expression is not understood: " << error.what() << "\n";
        return std::nullopt;
    }

    const std::uint32_t count = table.RecordCount();
    const std::vector<std::uint32_t> order = index.RecordsInOrder(tag.name);
    std::vector<bool> listed(count + 1, false);
    for (std::uint32_t record : order) {
        if (record == 0 || record > count)
            return name + "record number " + std::to_string(record) + " is beyond the " + std::to_string(count) +
                   " records";
        if (listed[record])
            return name + "record " + std::to_string(record) + " is listed twice";
        listed[record] = true;
    }

    for (std::uint32_t record = 1; record <= count; ++record) {
        const std::string raw = table.RawRecord(record);
        const bool passes = !condition || condition->Evaluate(raw).logical;
        const std::string which = name + "record " + std::to_string(record);
        if (!passes) {
            if (listed[record])
                return which + " is listed but does not pass the FOR clause";
            continue;
        }
        if (!tag.unique && !listed[record])
            return which + " is missing";
        std::vector<std::uint32_t> found = index.FindEqual(tag.name, raw);
        bool foundItself = std::find(found.begin(), found.end(), record) != found.end();
        if (tag.unique ? found.size() != 1 : !foundItself)
            return which + " is not found by its key '" + KeyText(key->Evaluate(raw)) + "'";
    }

    const bool byteOrderKnown = key->Type() != dbase::ValueType::Character ||
                                dbase::KeyOrderOfDriver(table.LanguageDriver()) == dbase::KeyOrder::Binary;
    if (!byteOrderKnown) {
        out << name << "key order not checked: the order of " << dbase::LanguageDriverLabel(table.LanguageDriver())
            << " is not known\n";
    } else {
        for (std::size_t i = 1; i < order.size(); ++i) {
            dbase::ExpressionValue before = key->Evaluate(table.RawRecord(order[i - 1]));
            dbase::ExpressionValue after = key->Evaluate(table.RawRecord(order[i]));
            int comparison = CompareKeys(before, after, key->Width());
            if (tag.descending)
                comparison = -comparison;
            if (comparison > 0 || (tag.unique && comparison == 0))
                return name + "keys out of order: record " + std::to_string(order[i - 1]) + " ('" + KeyText(before) +
                       "') before record " + std::to_string(order[i]) + " ('" + KeyText(after) + "')";
        }
    }
    out << name << "ok, " << order.size() << " keys\n";
    return std::nullopt;
}

std::optional<std::string> CheckMemos(const std::filesystem::path& path, const Table& table, std::ostream& out)
{
    std::vector<const FieldDescriptor*> memoFields;
    for (const FieldDescriptor& field : table.Fields())
        if (field.type == 'M' || field.type == 'B' || field.type == 'G')
            memoFields.push_back(&field);
    if (memoFields.empty())
        return std::nullopt;

    const std::filesystem::path memoPath =
        FindPathIgnoringCase(path.parent_path(), path.stem().string() + ".dbt");
    // The header's first word heads the free-block chain, so the file's size,
    // not that word, bounds the blocks in use.
    unsigned char header[24] = {};
    auto file = dbase::RealFileLayer().Open(memoPath, dbase::OpenMode::ReadOnly);
    if (file->ReadAt(0, header, sizeof header) != sizeof header)
        return "memo file " + memoPath.filename().string() + " has no header";
    std::uint32_t blockSize = header[20] | header[21] << 8;
    if (blockSize == 0)
        blockSize = 512;
    const std::uint64_t blocks = (file->Size() + blockSize - 1) / blockSize;

    std::map<std::uint32_t, std::string> owners;
    std::size_t memos = 0;
    for (std::uint32_t record = 1; record <= table.RecordCount(); ++record) {
        const std::string raw = table.RawRecord(record);
        for (const FieldDescriptor* field : memoFields) {
            const std::string where = "record " + std::to_string(record) + ", " + field->name;
            const std::string pointer = Trim(std::string_view(raw).substr(field->offset, field->length));
            if (pointer.empty() || pointer == "0")
                continue;
            if (pointer.find_first_not_of("0123456789") != std::string::npos || pointer.size() > 9)
                return where + ": memo pointer '" + EscapeValue(pointer) + "' is not a block number";
            const std::uint32_t block = static_cast<std::uint32_t>(std::stoul(pointer));
            if (block >= blocks)
                return where + ": memo block " + pointer + " lies beyond the end of the memo file (" +
                       std::to_string(blocks) + " blocks)";
            auto [owner, added] = owners.emplace(block, where);
            if (!added)
                return where + ": memo block " + pointer + " is also used by " + owner->second;
            try {
                table.GetText(record, field->name);
            } catch (const Error& error) {
                return where + ": " + error.what();
            }
            ++memos;
        }
    }
    out << "memos: ok, " << memos << " read\n";
    return std::nullopt;
}

}  // namespace

void Create(const std::filesystem::path& table, const dbase::TableSpec& spec)
{
    Table::Create(dbase::RealFileLayer(), table.parent_path(), table.filename().string(), spec);
}

void Load(const std::filesystem::path& path, const std::filesystem::path& file,
          const std::optional<std::string>& updateByTag, std::ostream& out)
{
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

    table->BeginTransaction();
    try {
        if (updateByTag) {
            std::vector<dbase::QueryColumn> resultColumns;
            std::vector<std::string> mappings;
            for (const LoadColumn& column : columns) {
                resultColumns.push_back({column.name, column.type, column.field});
                mappings.push_back(column.name);
            }
            dbase::BatchMoveCounts counts =
                dbase::AppendOrUpdate(dbase::QueryResult(resultColumns, std::move(values)), *table, mappings);
            out << "appended " << counts.appended << ", updated " << counts.updated << "\n";
        } else {
            for (std::size_t row = 0; row < values.size(); ++row) {
                try {
                    table->Append();
                    for (std::size_t c = 0; c < columns.size(); ++c)
                        dbase::WriteValue(*table, columns[c].name, values[row][c]);
                    table->Post();
                } catch (const Error& error) {
                    table->Cancel();
                    throw Error("line " + std::to_string(rows.lineNumbers[row]) + ": " + error.what());
                }
            }
            out << "appended " << values.size() << ", updated 0\n";
        }
        table->Commit();
    } catch (...) {
        table->Rollback();
        throw;
    }
    table->Close();
}

void Dump(const std::filesystem::path& path, std::ostream& out)
{
    auto table = OpenTable(path, "", Access::ReadOnly);
    DumpHeader(path, *table, out);

    out << "columns: " << table->Fields().size() << "\n";
    for (const FieldDescriptor& field : table->Fields())
        out << "  " << field.name << " " << field.type << " " << field.length << " " << int(field.decimals) << " "
            << dbase::LogicalTypeName(table->ColumnType(field.name)) << "\n";

    out << "records:\n#\tdeleted";
    for (const FieldDescriptor& field : table->Fields())
        out << "\t" << field.name;
    out << "\n";
    for (std::uint32_t record = 1; record <= table->RecordCount(); ++record) {
        const std::string raw = table->RawRecord(record);
        out << record << "\t" << (table->IsDeleted(record) ? "*" : "");
        for (const FieldDescriptor& field : table->Fields())
            out << "\t" << DumpValue(*table, record, field, raw);
        out << "\n";
    }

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
        for (std::uint32_t record : index->RecordsInOrder(tag.name))
            out << " " << record;
        out << "\n";
    }
}

std::optional<std::string> Check(const std::filesystem::path& path, std::ostream& out)
{
    if (auto fault = dbase::CheckTableFiles(dbase::RealFileLayer(), path.parent_path(), path.filename().string()))
        return fault;
    out << "files: ok\n";
    auto table = OpenTable(path, "", Access::ReadOnly);
    out << "records: " << table->RecordCount() << "\n";
    if (auto fault = CheckMemos(path, *table, out))
        return fault;
    if (dbase::MdxIndex* index = table->Index()) {
        if (auto fault = index->StructureFault())
            return "index: " + *fault;
        out << "index structure: ok\n";
    }
    if (dbase::MdxIndex* index = table->Index())
        for (const dbase::TagInfo& tag : index->Tags())
            if (auto fault = CheckTag(*table, *index, tag, out))
                return fault;
    return std::nullopt;
}

}  // namespace korvel::kvtable
