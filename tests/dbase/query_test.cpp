// The merge query planned over real tables (PlanJoinQuery) and run as its
// plan says, by a plain join here: which pairs come out, in which order, with
// which typed values, names and messages.

#include "dbase/query.h"

#include <gtest/gtest.h>

#include <memory>

#include "common/error.h"
#include "dbf_test_support.h"

namespace korvel::dbase {
namespace {

using test::Column;
using test::ScratchFolder;

// One record's values for MakeTable; code, price, note, ok and qty go to CODE, PRICE, NOTE, OK and
// QTY.
struct Product {
    std::string code;
    double price;
    std::string note;
    bool ok;
    int qty;
};

// Creates a dBASE table with six fixed columns and an index tag on CODE, reopens it for writing
// through that tag, and appends one record per product. Only the CODE width and the language
// driver vary between calls, which lets tests join code columns of different widths and code
// pages.
void MakeTable(const ScratchFolder& folder, const std::string& name, std::uint16_t codeWidth, std::uint8_t driver,
               const std::vector<Product>& products)
{
    TableSpec spec;
    spec.languageDriver = driver;
    spec.columns = {Column("CODE", 'C', codeWidth), Column("NAME", 'C', 20), Column("PRICE", 'N', 12, 2),
                    Column("NOTE", 'M', 10), Column("OK", 'L', 1), Column("QTY", 'N', 4)};
    spec.tags = {{"CODE", "CODE", "", false, false}};
    Table::Create(RealFileLayer(), folder.Path(), name, spec);
    auto table = Table::Open(RealFileLayer(), folder.Path(), name, "CODE", Access::ReadWrite);
    for (const Product& product : products) {
        table->Append();
        table->SetText("CODE", product.code);
        // NAME is the file name plus the code, e.g. "Korvtbl.dbf B", so a result row shows which
        // table record it came from.
        table->SetText("NAME", name + " " + product.code);
        table->SetDouble("PRICE", product.price);
        table->SetText("NOTE", product.note);
        table->SetBool("OK", product.ok);
        table->SetInteger("QTY", product.qty);
        table->Post();
    }
    table->Close();
}

// Marks a record deleted the way dBASE does: '*' in its first byte.
void MarkDeleted(const ScratchFolder& folder, const std::string& name, std::uint32_t record)
{
    std::string bytes = test::ReadBytes(folder / name);
    // The header length and the record length are little-endian 16-bit values at bytes 8–9 and
    // 10–11 of the dBASE header.
    const std::uint16_t headerLength = static_cast<unsigned char>(bytes[8]) | static_cast<unsigned char>(bytes[9]) << 8;
    const std::uint16_t recordLength = static_cast<unsigned char>(bytes[10]) | static_cast<unsigned char>(bytes[11]) << 8;
    // Records start right after the header; with, say, a 225-byte header and 70-byte records,
    // record 3 starts at 225 + 2 * 70 = 365, the byte holding its deletion flag.
    bytes[headerLength + (record - 1) * recordLength] = '*';
    test::WriteBytes(folder / name, bytes);
}

// Six columns drawn from both tables, with t2.Name last so tests can find the source record at
// column 5.
const std::vector<std::string> kMergeLines = {"SELECT", "t2.Code,", "t1.Price,", "t2.Note,", "t1.Ok,", "t2.Qty,",
                                              "t2.Name", "FROM", "kvt t1, korvtbl t2", "WHERE", "t1.code = t2.code"};

std::string Text(const Value& value)
{
    // Throws std::bad_variant_access if the value is not text, so a wrongly typed column fails the
    // test instead of being compared.
    return std::get<std::string>(value);
}

// The rows the plan stands for: one per pair of live records with equal join
// keys, in the first table's physical order, then the second's.
QueryResult RunPlan(const std::vector<std::string>& lines, const std::array<const Table*, 2>& tables)
{
    // Plans against the open tables, keyed by the stems that FROM names; the field numbers and
    // types for each column come from the plan, not from the query text.
    const JoinPlan plan = PlanJoinQuery(lines, {{"kvt", tables[0]}, {"korvtbl", tables[1]}});
    std::vector<std::vector<Value>> rows;
    // Reads a record's join column with the type the plan gives it and turns it into an optional
    // key.
    auto joinKey = [&](int table, std::uint32_t record) {
        const JoinPlan::Column& column = plan.join[table];
        return JoinKey(ReadValue(*tables[table], record, column.field, column.type));
    };
    for (std::uint32_t first = 1; first <= tables[0]->RecordCount(); ++first) {
        // A deleted first record gets no key, so the inner loop's condition ends it at once; the
        // test below also expects a record with a blank code to pair with nothing.
        const auto key = tables[0]->IsDeleted(first) ? std::nullopt : joinKey(0, first);
        for (std::uint32_t second = 1; key && second <= tables[1]->RecordCount(); ++second) {
            // Deleted records and unequal keys are skipped; a second record with no key never
            // equals a present key.
            if (tables[1]->IsDeleted(second) || joinKey(1, second) != key)
                continue;
            // Indexed by JoinPlan::Column::table, 0 or 1, to pick the record each selected column
            // is read from.
            const std::uint32_t records[2] = {first, second};
            std::vector<Value> row;
            for (const JoinPlan::Column& column : plan.selected)
                row.push_back(ReadValue(*tables[column.table], records[column.table], column.field, column.type));
            rows.push_back(std::move(row));
        }
    }
    // Column names and types come from the plan, so they exist even when no row joins.
    return QueryResult(plan.resultColumns, std::move(rows));
}

QueryResult RunPlan(const ScratchFolder& folder, const std::vector<std::string>& lines)
{
    // Read-only handles without an index tag; the unique_ptrs keep both tables open until RunPlan
    // returns.
    auto kvt = Table::Open(RealFileLayer(), folder.Path(), "kvt.dbf", "", Access::ReadOnly);
    auto list = Table::Open(RealFileLayer(), folder.Path(), "korvtbl.dbf", "", Access::ReadOnly);
    return RunPlan(lines, {kvt.get(), list.get()});
}

class MergeQuery : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The import side: A, B, a new code C, B again, a blank code.
        MakeTable(folder, "KVT.dbf", 10, 0x57,
                  {{"A", 1.5, "kvt A", true, 1},
                   {"B", 2.5, "kvt B", false, 2},
                   {"C", 3.5, "kvt C", true, 3},
                   {"B", 4.5, "kvt B2", true, 4},
                   {"", 5.5, "kvt blank", true, 5}});
        // The price list: wider codes, A twice, C deleted, a code only here, a blank code.
        MakeTable(folder, "Korvtbl.dbf", 25, 0x57,
                  {{"B", 20, "list B\r\nsecond line", true, -7},
                   {"A", 10, "list A1", false, 11},
                   {"C", 30, "list C (deleted)", false, 33},
                   {"A", 12, std::string(600, 'm'), true, 12},
                   {"D", 40, "list D", false, 44},
                   {"", 50, "list blank", false, 55}});
        // Record 3 of the price list is code C, so kvt's C loses its only partner.
        MarkDeleted(folder, "Korvtbl.dbf", 3);
    }

    ScratchFolder folder;
};

TEST_F(MergeQuery, GivesOneRowPerPairOfLiveRecordsWithEqualCodes)
{
    QueryResult result = RunPlan(folder, kMergeLines);
    // In the first table's physical order, then the second's: A (list records 2
    // and 4), B (list 1), B again (list 1); C's partner is deleted, D has none,
    // blank codes join nothing.
    ASSERT_EQ(result.RowCount(), 4u);
    const std::vector<std::string> names = {"Korvtbl.dbf A", "Korvtbl.dbf A", "Korvtbl.dbf B", "Korvtbl.dbf B"};
    for (std::size_t row = 0; row < 4; ++row)
        EXPECT_EQ(Text(result.At(row, 5)), names[row]);
    EXPECT_EQ(Text(result.At(0, 0)), "A");
    EXPECT_EQ(Text(result.At(0, 2)), "list A1");
    // The 600-character note comes back whole, so memo text is not cut to the field's width of 10.
    EXPECT_EQ(Text(result.At(1, 2)), std::string(600, 'm'));
    // B appears twice in kvt, with prices 2.5 and 4.5; each of them joins list record 1, giving
    // rows 2 and 3.
    EXPECT_EQ(std::get<double>(result.At(2, 1)), 2.5) << "t1.Price of the first B";
    EXPECT_EQ(std::get<double>(result.At(3, 1)), 4.5) << "t1.Price of the second B";
    EXPECT_EQ(Text(result.At(3, 2)), "list B\r\nsecond line");
    EXPECT_EQ(std::get<bool>(result.At(2, 3)), false);
    // List record 1 stored QTY -7 in an N(4) column, which reads back as int32_t, in line with the
    // SmallInt type checked in the next test.
    EXPECT_EQ(std::get<std::int32_t>(result.At(2, 4)), -7);
}

TEST_F(MergeQuery, NamesColumnsAfterTheTableColumnsWithTheirTypes)
{
    QueryResult result = RunPlan(folder, kMergeLines);
    const std::vector<std::pair<std::string, LogicalType>> expected = {
        {"CODE", LogicalType::String}, {"PRICE", LogicalType::Float},    {"NOTE", LogicalType::Memo},
        {"OK", LogicalType::Boolean},  {"QTY", LogicalType::SmallInt}, {"NAME", LogicalType::String}};
    ASSERT_EQ(result.Columns().size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(result.Columns()[i].name, expected[i].first);
        EXPECT_EQ(result.Columns()[i].type, expected[i].second) << expected[i].first;
    }
    // A column's descriptor comes from the table it is read from, so t2.Code carries width 25
    // rather than kvt's 10.
    EXPECT_EQ(result.Columns()[0].field.length, 25) << "t2.Code is the price list's 25-character column";
    // Lookup ignores case, so "qty" finds QTY at index 4; a name not in the result gives nullopt.
    EXPECT_EQ(result.ColumnIndex("qty"), 4u);
    EXPECT_EQ(result.ColumnIndex("colour"), std::nullopt);

    QueryResult twice = RunPlan(folder, {"SELECT t1.code, t2.CODE, t2.code FROM kvt t1, korvtbl t2 WHERE t2.code = t1.code"});
    ASSERT_EQ(twice.Columns().size(), 3u);
    // Repeated names are made unique: the first CODE stays, and later ones get _1 and _2 in order
    // of appearance, whatever case they were written in.
    EXPECT_EQ(twice.Columns()[1].name, "CODE_1");
    EXPECT_EQ(twice.Columns()[2].name, "CODE_2");
}

TEST_F(MergeQuery, ReadsTablesTheCallerHoldsOpenForWriting)
{
    // The caller's own write handles go straight to RunPlan; the new D record is posted, but the
    // table is not closed.
    auto kvt = Table::Open(RealFileLayer(), folder.Path(), "KVT.dbf", "CODE", Access::ReadWrite);
    kvt->Append();
    kvt->SetText("CODE", "D");
    kvt->SetDouble("PRICE", 9);
    kvt->Post();
    auto list = Table::Open(RealFileLayer(), folder.Path(), "Korvtbl.dbf", "CODE", Access::ReadWrite);

    QueryResult result = RunPlan(kMergeLines, {kvt.get(), list.get()});
    ASSERT_EQ(result.RowCount(), 5u) << "the posted but not yet closed row D joins";
    // D is kvt's sixth record, so its row comes last, and list record 5 supplies its note.
    EXPECT_EQ(Text(result.At(4, 0)), "D");
    EXPECT_EQ(std::get<double>(result.At(4, 1)), 9);
    EXPECT_EQ(Text(result.At(4, 2)), "list D");
}

TEST_F(MergeQuery, JoinsTextsOfDifferentCodePagesAsWindows1252)
{
    ScratchFolder other;
    // Both tables hold the same text under different language drivers, so their stored bytes
    // differ.
    MakeTable(other, "kvt.dbf", 10, 0x57, {{"\xE9t\xE9", 1, "", true, 1}});
    MakeTable(other, "korvtbl.dbf", 25, 0x01, {{"\xE9t\xE9", 2, "", true, 2}});
    EXPECT_EQ(Table::Open(RealFileLayer(), other.Path(), "korvtbl.dbf", "", Access::ReadOnly)->RawRecord(1).substr(1, 3),
              "\x82t\x82")
        << "the price list holds the code in code page 437";
    // The join compares codes after each table's text is converted, and the value comes back in
    // the form it was written in.
    QueryResult result = RunPlan(other, kMergeLines);
    ASSERT_EQ(result.RowCount(), 1u);
    EXPECT_EQ(Text(result.At(0, 0)), "\xE9t\xE9");
}

TEST_F(MergeQuery, FailsWithAClearMessage)
{
    struct Case {
        std::vector<std::string> lines;
        std::string message;
    };
    // The first two errors come from the planner checking fields against the open tables, in the
    // SELECT list and in WHERE; the third is a parser error that passes through unchanged when the
    // extra clause sits on a second line.
    const Case cases[] = {
        {{"SELECT t2.Colour FROM kvt t1, korvtbl t2 WHERE t1.code = t2.code"}, "Field 'Colour' not found in table korvtbl"},
        {{"SELECT t1.Code FROM kvt t1, korvtbl t2 WHERE t1.code = t2.pcode"}, "Field 'pcode' not found in table korvtbl"},
        {{"SELECT t1.Code FROM kvt t1, korvtbl t2 WHERE t1.code = t2.code", "ORDER BY t1.code"},
         "Invalid query: expected the end of the text, found 'ORDER'"},
    };
    for (const Case& c : cases) {
        try {
            RunPlan(folder, c.lines);
            // Reached only if no Error was thrown.
            ADD_FAILURE() << "ran: " << c.lines[0];
        } catch (const Error& error) {
            EXPECT_EQ(std::string(error.what()), c.message);
        }
    }
    // The table map holds only kvt, so planning fails on the stem prices from FROM.
    auto kvt = Table::Open(RealFileLayer(), folder.Path(), "kvt.dbf", "", Access::ReadOnly);
    EXPECT_EQ(korvel::test::MessageOf([&] {
                  PlanJoinQuery({"SELECT t1.Code FROM kvt t1, prices t2 WHERE t1.code = t2.code"}, {{"kvt", kvt.get()}});
              }),
              "Table prices not found");
}

}  // namespace
}  // namespace korvel::dbase
