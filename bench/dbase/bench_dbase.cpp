// The engine's side of the dBASE benchmarks (bench/dbase/run.sh compares it with
// sqlite3, python3-dbf and shapelib on the same rows):
//
//   bench_dbase prepare DIR       KORVTBL (100000 records, tag CODE) and KVT (the
//                                 64000 source rows, tag CODE) in DIR, the rows as
//                                 DIR/rows.tsv and DIR/rows-nomemo.tsv with their
//                                 columns ("NAME TYPE WIDTH DECIMALS" a line) in
//                                 layout.txt and layout-nomemo.txt, and the same
//                                 tables as SQL in DIR/setup.sql
//   bench_dbase upsert DIR        (a) KVT into KORVTBL by append-or-update on CODE,
//                                 in one transaction
//   bench_dbase append DIR [--no-memo]
//                                 (b)/(c) the 64000 rows appended to a new table
//
// The timed modes print "seconds: S" for the timed part alone.

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "common/error.h"
#include "common/tab_escape.h"
#include "dbase/batch_move.h"
#include "dbase/query_value.h"
#include "dbase/table.h"
#include "tab_file.h"
#include "export/price_list_layout.h"

namespace {

using korvel::dbase::Value;

// KORVTBL holds the even product numbers 0, 2, …, 199998, one record for each k below this count.
constexpr int kExistingRecords = 100000;
constexpr int kSourceRows = 64000;

// Built once and shared by the tables, the TSV files, the layouts and the SQL, so that the column
// order agrees everywhere: row[c] always belongs to columns[c].
const korvel::dbase::TableSpec& Layout()
{
    static const korvel::dbase::TableSpec spec = korvel::ImportTableSpec();
    return spec;
}

// Memo columns are left out of the --no-memo table, its TSV file and its layout alike.
bool IsMemo(const korvel::dbase::ColumnSpec& column)
{
    return column.type == 'M';
}

// Record values of product number `n`, `variant` telling an update from the original.
std::vector<Value> MakeRow(int n, int variant)
{
    std::vector<Value> row;
    char code[16];
    // Seven digits with leading zeros: n = 42 gives "P0000042", well within the 16 bytes for any
    // number made here.
    std::snprintf(code, sizeof code, "P%07d", n);
    // One value per layout column, in the layout's order, which AppendRows, WriteTsv and WriteSql
    // rely on when they index by c.
    for (const korvel::dbase::ColumnSpec& column : Layout().columns) {
        const std::string& name = column.name;
        if (name == "CODE") row.emplace_back(std::string(code));
        else if (name == "CATEGORY") row.emplace_back("Category " + std::to_string(n % 50));
        else if (name == "PRODUCT") row.emplace_back("Product " + std::to_string(n) + " variant " + std::to_string(variant));
        else if (name == "BUYPRICE") row.emplace_back((n % 10000) * 0.25 + variant);
        else if (name == "TAXRATE") row.emplace_back(1.175);
        else if (name == "NORMALMU") row.emplace_back(2.5);
        else if (name == "RESELLERMU") row.emplace_back(1.25);
        else if (name == "URLADDRESS") row.emplace_back("https://shop.example/products/" + std::to_string(n));
        else if (name == "NSPEC" || name == "NL1") row.emplace_back(n % 2 == 0);
        else if (name == "RSPEC" || name == "USEBOTH") row.emplace_back(n % 3 == 0);
        else if (name == "NL2" || name == "NL3" || name == "NL4") row.emplace_back(false);
        else if (name == "NSHIP" || name == "RSHIP") row.emplace_back(static_cast<double>(n % 7));
        else if (name == "THUMBNAIL") row.emplace_back("p" + std::to_string(n) + ".jpg");
        else if (name == "WEIGHT") row.emplace_back(static_cast<double>(1 + n % 20));
        else if (name == "QTYWEIGHT") row.emplace_back(1.0);
        else if (name == "PNAME1") row.emplace_back(std::string("Size"));
        else if (name == "POPT1") row.emplace_back(std::string("Small\r\nMedium\r\nLarge"));
        else if (name == "PDESC")
            row.emplace_back("Product " + std::to_string(n) + ": " + std::string(100 + n % 400, 'a' + n % 26) + "\r\nend");
        else if (name == "DISPTYPE") row.emplace_back(static_cast<std::int32_t>(n % 7));
        else row.emplace_back(std::monostate{});  // PNAME2-4, POPT2-4
    }
    // For n = 42 and variant 1, BUYPRICE is 42 × 0.25 + 1 = 11.5, and PDESC holds 100 + 42 = 142
    // copies of 'q' ('a' + 42 % 26).
    return row;
}

// Half of the source rows update an existing record (even numbers, as KORVTBL
// holds), half are new (odd numbers), interleaved.
int SourceNumber(int i)
{
    // An even i gives 2i, an even number below 128000 and so a code already in KORVTBL; an odd i
    // gives 2i + 1, which is new. For example, i = 0, 1, 2, 3 gives 0, 3, 4, 7.
    return i % 2 == 0 ? 2 * i : 2 * i + 1;
}

// Source rows [first, first + count).
std::vector<std::vector<Value>> SourceRows(int first = 0, int count = kSourceRows)
{
    // Each row is variant 1, against the existing records' variant 0, so an update changes PRODUCT
    // and BUYPRICE.
    std::vector<std::vector<Value>> rows;
    rows.reserve(count);
    for (int i = first; i < first + count; ++i)
        rows.push_back(MakeRow(SourceNumber(i), 1));
    return rows;
}

// Each row is appended, filled column by column and posted; with withMemos false, the memo values
// in the rows are skipped, so the rows fit a table made without memo columns.
void AppendRows(korvel::dbase::Table& table, const std::vector<std::vector<Value>>& rows, bool withMemos)
{
    const auto& columns = Layout().columns;
    for (const std::vector<Value>& row : rows) {
        table.Append();
        for (std::size_t c = 0; c < columns.size(); ++c)
            if (withMemos || !IsMemo(columns[c]))
                korvel::dbase::WriteValue(table, columns[c].name, row[c]);
        table.Post();
    }
}

// Created without an index tag and filled in one transaction; Prepare deletes any earlier table of
// the same name before calling this.
void FillTable(const std::filesystem::path& dir, const char* name, const std::vector<std::vector<Value>>& rows)
{
    auto& files = korvel::dbase::RealFileLayer();
    korvel::dbase::Table::Create(files, dir, name, Layout());
    auto table = korvel::dbase::Table::Open(files, dir, name, "", korvel::dbase::Access::ReadWrite);
    table->BeginTransaction();
    AppendRows(*table, rows, true);
    table->Commit();
    table->Close();
}

// Numbers get four fixed decimals (11.5 becomes "11.5000"), flags "T" or "F", and an empty value
// an empty field, which bench_shapelib writes as NULL.
std::string TsvValue(const Value& value)
{
    if (const auto* text = std::get_if<std::string>(&value))
        return korvel::EscapeTextAndControls(*text);
    if (const auto* number = std::get_if<double>(&value)) {
        char buffer[40];
        std::snprintf(buffer, sizeof buffer, "%.4f", *number);
        return buffer;
    }
    if (const auto* flag = std::get_if<bool>(&value))
        return *flag ? "T" : "F";
    if (const auto* whole = std::get_if<std::int32_t>(&value))
        return std::to_string(*whole);
    return "";
}

// Text is quoted with each single quote doubled ("it's" becomes 'it''s') but, unlike in TsvValue,
// is not otherwise escaped; flags become 1 or 0 to match SqlType's INTEGER, and numbers fall back
// to TsvValue's form.
std::string SqlValue(const Value& value)
{
    if (const auto* text = std::get_if<std::string>(&value)) {
        std::string quoted = "'";
        for (char c : *text)
            quoted += c == '\'' ? std::string("''") : std::string(1, c);
        return quoted + "'";
    }
    if (const auto* flag = std::get_if<bool>(&value))
        return *flag ? "1" : "0";
    if (std::holds_alternative<std::monostate>(value))
        return "NULL";
    return TsvValue(value);
}

// One "NAME TYPE WIDTH DECIMALS" line per column, with the cast printing the decimals as a number
// rather than as a character.
void WriteLayout(const std::filesystem::path& path, bool withMemos)
{
    std::ofstream out(path);
    for (const auto& column : Layout().columns)
        if (withMemos || !IsMemo(column))
            out << column.name << " " << column.type << " " << column.length << " " << int(column.decimals) << "\n";
}

// Binary mode, so each line ends in a bare '\n', which bench_shapelib splits on.
void WriteTsv(const std::filesystem::path& path, const std::vector<std::vector<Value>>& rows, bool withMemos)
{
    std::ofstream out(path, std::ios::binary);
    const auto& columns = Layout().columns;
    // The same loop writes the header and the rows, so both skip exactly the same memo columns;
    // `text` gives the cell for column c.
    auto writeLine = [&](auto text) {
        bool first = true;
        for (std::size_t c = 0; c < columns.size(); ++c) {
            if (!withMemos && IsMemo(columns[c]))
                continue;
            if (!first)
                out << '\t';
            out << text(c);
            first = false;
        }
        out << '\n';
    };
    writeLine([&](std::size_t c) { return columns[c].name; });
    for (const auto& row : rows)
        writeLine([&](std::size_t c) { return TsvValue(row[c]); });
}

// Numeric columns with no decimals become INTEGER and the rest REAL; logicals become INTEGER, and
// every other type, memos included, becomes TEXT.
std::string SqlType(const korvel::dbase::ColumnSpec& column)
{
    if (column.type == 'N')
        return column.decimals == 0 ? "INTEGER" : "REAL";
    return column.type == 'L' ? "INTEGER" : "TEXT";
}

void WriteSql(const std::filesystem::path& path, const std::vector<std::vector<Value>>& existing,
              const std::vector<std::vector<Value>>& source)
{
    std::ofstream out(path, std::ios::binary);
    std::string columns;
    for (const auto& column : Layout().columns)
        columns += (columns.empty() ? "" : ", ") + column.name + " " + SqlType(column) +
                   (column.name == "CODE" ? " PRIMARY KEY" : "");
    out << "CREATE TABLE korvtbl(" << columns << ");\n";
    // kvt takes korvtbl's columns but none of its rows; every insert that follows runs in one
    // transaction.
    out << "CREATE TABLE kvt AS SELECT * FROM korvtbl WHERE 0;\nBEGIN;\n";
    for (const auto& [table, rows] : {std::pair{"korvtbl", &existing}, std::pair{"kvt", &source}})
        for (const auto& row : *rows) {
            out << "INSERT INTO " << table << " VALUES(";
            // VALUES carries no column list, so the values must follow the layout order, as
            // MakeRow builds them.
            for (std::size_t c = 0; c < row.size(); ++c)
                out << (c ? "," : "") << SqlValue(row[c]);
            out << ");\n";
        }
    out << "COMMIT;\n";
}

// The existing records are variant 0 of the even numbers; the source rows come from SourceRows, so
// half of them match an existing code.
void Prepare(const std::filesystem::path& dir)
{
    std::vector<std::vector<Value>> existing;
    existing.reserve(kExistingRecords);
    for (int k = 0; k < kExistingRecords; ++k)
        existing.push_back(MakeRow(2 * k, 0));
    const auto source = SourceRows();

    auto& files = korvel::dbase::RealFileLayer();
    // Earlier tables are deleted, so a rerun starts again from the same 100000 records.
    for (const char* name : {"KORVTBL.dbf", "KVT.dbf"})
        if (files.Exists(dir / name))
            korvel::dbase::Table::Delete(files, dir, name);
    FillTable(dir, "KORVTBL.dbf", existing);
    FillTable(dir, "KVT.dbf", source);
    WriteTsv(dir / "rows.tsv", source, true);
    WriteTsv(dir / "rows-nomemo.tsv", source, false);
    WriteLayout(dir / "layout.txt", true);
    WriteLayout(dir / "layout-nomemo.txt", false);
    WriteSql(dir / "setup.sql", existing, source);
}

double Seconds(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void Upsert(const std::filesystem::path& dir)
{
    std::vector<std::string> mappings;
    // Every column is mapped to the column of the same name.
    for (const auto& column : Layout().columns)
        mappings.push_back(column.name + "=" + column.name);
    auto& files = korvel::dbase::RealFileLayer();

    // The timed part covers opening both tables on the CODE tag, the transaction and the closing.
    auto start = std::chrono::steady_clock::now();
    auto source = korvel::dbase::Table::Open(files, dir, "KVT.dbf", "CODE", korvel::dbase::Access::ReadOnly);
    auto destination = korvel::dbase::Table::Open(files, dir, "KORVTBL.dbf", "CODE", korvel::dbase::Access::ReadWrite);
    destination->BeginTransaction();
    korvel::dbase::BatchMoveCounts counts = korvel::dbase::AppendOrUpdate(*source, *destination, mappings);
    destination->Commit();
    destination->Close();
    source->Close();
    const double seconds = Seconds(start);
    std::cout << "appended: " << counts.appended << "\nupdated: " << counts.updated << "\nseconds: " << seconds << "\n";
}

void Append(const std::filesystem::path& dir, bool withMemos)
{
    korvel::dbase::TableSpec spec = Layout();
    // The new table gets no index, and, for --no-memo, no memo columns.
    spec.tags.clear();
    if (!withMemos)
        std::erase_if(spec.columns, IsMemo);
    auto& files = korvel::dbase::RealFileLayer();
    const char* name = withMemos ? "APPENDED.dbf" : "APPENDNM.dbf";
    if (files.Exists(dir / name))
        korvel::dbase::Table::Delete(files, dir, name);

    // The input is made a batch at a time, outside the timed part, so that the
    // peak memory is the engine's and not that of 64000 rows held at once.
    constexpr int kBatch = 1000;
    auto start = std::chrono::steady_clock::now();
    korvel::dbase::Table::Create(files, dir, name, spec);
    auto table = korvel::dbase::Table::Open(files, dir, name, "", korvel::dbase::Access::ReadWrite);
    // Creating and opening the table are timed, but building the rows is not: the clock runs only
    // around the appends and the close.
    double seconds = Seconds(start);
    for (int first = 0; first < kSourceRows; first += kBatch) {
        // The last batch is cut to what is left, should kSourceRows not be a multiple of kBatch;
        // with 64000 rows there are 64 full batches.
        const auto rows = SourceRows(first, std::min(kBatch, kSourceRows - first));
        start = std::chrono::steady_clock::now();
        AppendRows(*table, rows, withMemos);
        seconds += Seconds(start);
    }
    start = std::chrono::steady_clock::now();
    // Closing is timed too, like DBFClose in bench_shapelib.
    table->Close();
    seconds += Seconds(start);
    std::cout << "seconds: " << seconds << "\n";
}

}  // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    try {
        if (args.size() == 2 && args[0] == "prepare")
            Prepare(args[1]);
        else if (args.size() == 2 && args[0] == "upsert")
            Upsert(args[1]);
        else if ((args.size() == 2 || (args.size() == 3 && args[2] == "--no-memo")) && args[0] == "append")
            Append(args[1], args.size() == 2);
        else {
            std::cerr << "usage: bench_dbase prepare|upsert DIR | append DIR [--no-memo]\n";
            return 2;
        }
    } catch (const korvel::Error& error) {
        std::cerr << "bench_dbase: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
