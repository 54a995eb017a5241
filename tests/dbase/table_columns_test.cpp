// Columns by name and by position: the declared-column check, value assignment with its
// conversions and refusals, columns carried unchanged, code pages.

#include <gtest/gtest.h>

#include "common/error.h"
#include "dbase/query_value.h"
#include "dbase/table.h"
#include "dbf_test_support.h"

namespace korvel::dbase {
namespace {

using test::Column;
using test::MessageOf;
using test::ReadBytes;
using test::ScratchFolder;

class Columns : public ::testing::Test {
protected:
    // Creates the table in the fixture's scratch folder and reopens it for writing with no index
    // tag; each new name gives a separate file.
    std::unique_ptr<Table> Make(TableSpec spec, const std::string& name = "T.DBF")
    {
        Table::Create(RealFileLayer(), folder_.Path(), name, spec);
        return Table::Open(RealFileLayer(), folder_.Path(), name, "", Access::ReadWrite);
    }

    ScratchFolder folder_;
};

TEST_F(Columns, LogicalTypesAndTheDeclaredColumnCheck)
{
    TableSpec spec;
    // Numeric widths pick the logical type, as the list below expects: N(4) is SmallInt, N(9) is
    // Integer, and N(10) or any N with decimals is Float.
    spec.columns = {Column("CODE", 'C', 25), Column("PRICE", 'F', 20, 4), Column("DISP", 'N', 4),
                    Column("WIDE", 'N', 9),  Column("BIG", 'N', 10),      Column("FRAC", 'N', 4, 1),
                    Column("OK", 'L', 1),    Column("NOTE", 'M', 10),     Column("WHEN", 'D', 8)};
    auto table = Make(spec);
    const std::pair<const char*, LogicalType> types[] = {
        {"code", LogicalType::String},   {"PRICE", LogicalType::Float}, {"DISP", LogicalType::SmallInt},
        {"WIDE", LogicalType::Integer},  {"BIG", LogicalType::Float},   {"FRAC", LogicalType::Float},
        {"OK", LogicalType::Boolean},    {"NOTE", LogicalType::Memo},   {"WHEN", LogicalType::Date}};
    // Names are looked up without regard to case, so "code" finds CODE.
    for (const auto& [name, type] : types)
        EXPECT_EQ(table->ColumnType(name), type) << name;

    // Declared names also ignore case, and a declared size of 0, as for DISP of width 4, passes.
    EXPECT_NO_THROW(table->CheckDeclaredColumns(
        {{"Code", LogicalType::String, 25}, {"DISP", LogicalType::SmallInt, 0}, {"note", LogicalType::Memo, 0}}));
    // Unlike the planner's error, this message names no table.
    EXPECT_EQ(MessageOf([&] { table->CheckDeclaredColumns({{"CODE", LogicalType::String, 25}, {"NSHIP", LogicalType::Float, 0}}); }),
              "Field 'NSHIP' not found");
    // BIG is N(10) and so Float; declaring it SmallInt fails, and the message gives both types.
    EXPECT_EQ(MessageOf([&] { table->CheckDeclaredColumns({{"BIG", LogicalType::SmallInt, 0}}); }),
              "Type mismatch for field 'BIG', expecting: SmallInt actual: Float");
    EXPECT_EQ(MessageOf([&] { table->CheckDeclaredColumns({{"CODE", LogicalType::String, 24}}); }),
              "Size mismatch for field 'CODE', expecting: 24 actual: 25");
}

TEST_F(Columns, AssignmentsConvertCutAndRefuse)
{
    TableSpec spec;
    spec.columns = {Column("NAME", 'C', 30), Column("PRICE", 'N', 10, 2), Column("WEIGHT", 'F', 12, 2),
                    Column("DISP", 'N', 6),  Column("SMALL", 'N', 4),     Column("OK", 'L', 1)};
    auto table = Make(spec);
    table->Append();
    // 31 characters written into a 30-wide column are cut to 30 without an error, as the read
    // further down shows.
    table->SetText("NAME", std::string(30, 'a') + "b");
    // An integer assigned to an F(12,2) column is written with two decimals and reads back as
    // "7.00".
    table->SetInteger("WEIGHT", 7);
    EXPECT_EQ(MessageOf([&] { table->SetInteger("DISP", 40000); }), "");  // N(6,0) is an Integer column
    table->SetInteger("DISP", 6);
    // -999 takes exactly four characters, so it fits SMALL.
    table->SetInteger("SMALL", -999);
    EXPECT_EQ(MessageOf([&] { table->SetInteger("SMALL", 40000); }),
              "40000 is not a valid value for field 'SMALL'. The allowed range is -32768 to 32767");
    // 10000 lies in the SmallInt range but needs five characters, one more than SMALL's width of
    // 4, so it fails the width check instead.
    EXPECT_NE(MessageOf([&] { table->SetInteger("SMALL", 10000); }).find("does not fit field 'SMALL'"), std::string::npos);
    // 1e9 with two decimals needs 13 characters, more than PRICE's width of 10.
    EXPECT_NE(MessageOf([&] { table->SetDouble("PRICE", 1e9); }).find("does not fit field 'PRICE' (width 10, 2 decimals)"),
              std::string::npos);
    // Text for a numeric column is parsed as a number, and a comma is not accepted as the decimal
    // mark.
    EXPECT_EQ(MessageOf([&] { table->SetText("PRICE", "12,x"); }), "'12,x' is not a valid floating point value");
    EXPECT_NE(MessageOf([&] { table->SetText("MISSING", "x"); }).find("Field 'MISSING' not found"), std::string::npos);
    table->SetDouble("PRICE", 175.5);
    table->SetBool("OK", true);
    table->Post();

    EXPECT_EQ(table->GetText(1, "NAME"), std::string(30, 'a'));
    EXPECT_EQ(table->GetDouble(1, "WEIGHT"), 7);
    EXPECT_EQ(table->GetText(1, "WEIGHT"), "7.00");
    EXPECT_EQ(table->GetDouble(1, "DISP"), 6);
    EXPECT_EQ(table->GetDouble(1, "SMALL"), -999);  // the refused values left the column as it was
    EXPECT_EQ(table->GetDouble(1, "PRICE"), 175.5);
    EXPECT_EQ(table->GetBool(1, "OK"), true);

    // A second writer's edit must be finished first.
    table->Edit(1);
    EXPECT_THROW(table->Append(), Error);
    table->Cancel();
}

TEST_F(Columns, ColumnsByPositionActAsColumnsByName)
{
    TableSpec spec;
    spec.columns = {Column("NAME", 'C', 10), Column("PRICE", 'N', 10, 2), Column("SMALL", 'N', 4),
                    Column("OK", 'L', 1),    Column("WHEN", 'D', 8),      Column("NOTE", 'M', 10)};
    auto table = Make(spec);
    // Writes two records through one naming scheme: the first with a value in every column, the
    // second with PRICE set and then blanked. The error checks compare each position-based call
    // with the name-based call on the same column.
    auto fill = [&](auto name, auto position) {
        table->Append();
        table->SetText(position(0), "Item");
        table->SetDouble(position(1), 1.005);
        table->SetInteger(position(2), -7);
        table->SetBool(position(3), true);
        table->SetText(position(4), "20240309");
        table->SetText(position(5), "memo");
        EXPECT_EQ(MessageOf([&] { table->SetBool(position(1), true); }),
                  MessageOf([&] { table->SetBool(name(1), true); }));
        EXPECT_EQ(MessageOf([&] { table->SetInteger(position(2), 40000); }),
                  MessageOf([&] { table->SetInteger(name(2), 40000); }));
        table->Post();
        table->Append();
        table->SetText(position(0), "Blank");
        table->SetDouble(position(1), 2);
        table->SetBlank(position(1));
        table->Post();
    };
    // Returns a string_view so that the overloads taking a column name are chosen; byPosition
    // returns a size_t for the position overloads.
    auto byName = [&](std::size_t field) { return std::string_view(table->Fields()[field].name); };
    auto byPosition = [](std::size_t field) { return field; };
    // Records 1 and 2 are written by name, records 3 and 4 by position.
    fill(byName, byName);
    fill(byName, byPosition);

    // The 34 bytes compared are the deletion flag and NAME, PRICE, SMALL, OK and WHEN: 1 + 10 + 10
    // + 4 + 1 + 8.
    for (std::uint32_t record : {1u, 2u}) {
        // The same bytes but for the memo pointer.
        EXPECT_EQ(table->RawRecord(record).substr(0, 34), table->RawRecord(record + 2).substr(0, 34));
        for (std::size_t field = 0; field < table->Fields().size(); ++field) {
            EXPECT_EQ(table->GetText(record + 2, field), table->GetText(record, byName(field))) << field;
            // Only PRICE and SMALL are numeric, so only they are also compared as doubles.
            if (field == 1 || field == 2) {
                EXPECT_EQ(table->GetDouble(record + 2, field), table->GetDouble(record, byName(field)));
            }
        }
        EXPECT_EQ(table->GetBool(record + 2, std::size_t{3}), table->GetBool(record, "OK"));
    }
    // The six fields are numbered 0 to 5, so 6 is one past the end; the message names the table by
    // its full path.
    EXPECT_EQ(MessageOf([&] { table->GetText(1, std::size_t{6}); }), "Field number 6 does not exist in table " +
                                                                          (folder_ / "T.DBF").string());
    table->Edit(1);
    // A bad position throws even with an edit open; Cancel then ends that edit.
    EXPECT_THROW(table->SetBlank(std::size_t{6}), Error);
    table->Cancel();
}

// A column copied from another table gives the bytes and the errors of the
// typed route (read a value, assign it), whatever the source holds: texts the
// engine writes itself, which are copied as they stand, and texts of other
// writers, which are not.
TEST_F(Columns, CopyingAColumnGivesWhatReadingAndAssigningItGives)
{
    using namespace std::string_literals;
    // Eleven columns covering numeric widths with and without decimals, F, C, L, D and memo; this
    // order puts NOTE at index 8, which the checks below rely on.
    const std::vector<ColumnSpec> columns = {
        Column("PRICE", 'N', 20, 4), Column("SMALL", 'N', 4),  Column("COUNT", 'N', 9),  Column("RATE", 'N', 5, 2),
        Column("WEIGHT", 'F', 12, 2), Column("NAME", 'C', 10), Column("OK", 'L', 1),     Column("WHEN", 'D', 8),
        Column("NOTE", 'M', 10),      Column("WIDE", 'N', 20, 0), Column("TINY", 'N', 4, 2)};
    // Stored texts for each column, canonical and otherwise (none: as written).
    const std::vector<std::vector<std::string>> texts = {
        {"             12.5000", "12.5000             ", "            +12.5000", "           0012.5000",
         "             -0.0000", "              0.0000", "             -1.2345", "               1e+03",
         "********************", std::string(20, '\0'), std::string(20, ' '), "                12.5",
         "     123456789012.25", "                 abc", "             12,5000", "              -.5000"},
        {"  12", "12  ", "-999", "9999", "  -0", "   0", " 012", "****", "    ", " 1.5"},
        {"123456789", "   -12345", "  +123456", " 00000001", "       -0", "         ", "  12 34  "},
        {"-0.50", " 0.50", "  .50", "99.99", "-9.99", " .5  ", "-0.00", "1.234", "  -.5", "0.500"},
        {"     1234.50", "       -0.00", "        0.50", "         .50", "    1,234.50", "      1.5e+2"},
        {"abc       ", "abc\0\0\0\0\0\0\0"s, "  lead    ", "full width", std::string(10, ' '), "\xC4pfel     "},
        {"T", "t", "Y", "y", "F", "f", "N", "n", "?", " ", "x"},
        {"20240309", "        ", "00000000", "2024031 ", "20230229", "       0"},
        {"", "", "", "  12 abc  "},  // memo pointers: as written, or damaged
        {"    1234567890123456", "     123456789012345", "                   0", "   -1234567890123456",
         "    9007199254740993"},  // 2^53 + 1 reads back as 2^53
        {"-.50", ".50 ", " .50", "0.50", "9.99", "-.05", "-.00", "1.5 ", " -.5"},
    };
    TableSpec sourceSpec;
    sourceSpec.columns = columns;
    auto source = Make(sourceSpec, "SOURCE.DBF");
    // Twenty records, so every text list, the longest of which has 16 entries, is used at least
    // once.
    const std::uint32_t records = 20;
    for (std::uint32_t record = 1; record <= records; ++record) {
        source->Append();
        // Each source record gets its own memo, so copied notes can be told apart.
        source->SetText("NOTE", "memo " + std::to_string(record));
        source->Post();
    }
    const std::size_t recordLength = source->RawRecord(1).size();
    source->Close();
    // The records are patched in the file's bytes so that texts the engine would never write reach
    // the readers.
    std::string bytes = ReadBytes(folder_ / "SOURCE.DBF");
    const std::size_t headerLength = static_cast<unsigned char>(bytes[8]) | static_cast<unsigned char>(bytes[9]) << 8;
    for (std::uint32_t record = 1; record <= records; ++record) {
        // Skips the deletion flag; the columns then follow in declared order, each at its width.
        std::size_t at = headerLength + (record - 1) * recordLength + 1;
        for (std::size_t c = 0; c < columns.size(); ++c) {
            // Lists are used in a cycle: record 20 with SMALL's ten texts takes index 0, "  12";
            // an empty text keeps what the engine wrote.
            const std::string& text = texts[c][record % texts[c].size()];
            if (!text.empty()) {
                // A text of any other width would shift every later column.
                ASSERT_EQ(text.size(), columns[c].length) << columns[c].name << " '" << text << "'";
                bytes.replace(at, text.size(), text);
            }
            at += columns[c].length;
        }
    }
    test::WriteBytes(folder_ / "SOURCE.DBF", bytes);
    // Reopened read-only, so the patched bytes are what ReadValue and CopyColumn see.
    source = Table::Open(RealFileLayer(), folder_.Path(), "SOURCE.DBF", "", Access::ReadOnly);

    // The same copy is made into a level-4 and a level-7 table.
    for (TableLevel level : {TableLevel::DBase4, TableLevel::DBase7}) {
        TableSpec spec;
        spec.level = level;
        spec.columns = columns;
        const std::string name = level == TableLevel::DBase4 ? "COPY4.DBF" : "COPY7.DBF";
        auto copy = Make(spec, name);
        for (std::uint32_t record = 1; record <= records; ++record) {
            // Odd records of the copy by CopyColumn, even ones by the typed route.
            std::vector<std::string> errors[2];
            for (int route = 0; route < 2; ++route) {
                copy->Append();
                for (std::size_t field = 0; field < columns.size(); ++field) {
                    errors[route].push_back(MessageOf([&] {
                        if (route == 0)
                            copy->CopyColumn(*source, record, field, field);
                        else
                            WriteValue(*copy, field, ReadValue(*source, record, field, source->ColumnType(field)));
                    }));
                }
                copy->Post();
            }
            SCOPED_TRACE(name + " record " + std::to_string(record));
            // Both routes must fail on the same columns with the same messages and succeed on the
            // rest.
            EXPECT_EQ(errors[0], errors[1]);
            // Two records are appended per source record, so the one before last is the CopyColumn
            // copy.
            std::uint32_t copied = copy->RecordCount() - 1;
            const FieldDescriptor& note = copy->Fields()[8];
            std::string byCopy = copy->RawRecord(copied);
            std::string byValue = copy->RawRecord(copied + 1);
            // NOTE's bytes are erased from both records because each holds its own memo pointer.
            EXPECT_EQ(byCopy.erase(note.offset, note.length), byValue.erase(note.offset, note.length));
            EXPECT_EQ(copy->GetText(copied, "NOTE"), copy->GetText(copied + 1, "NOTE"));
            // NOTE's list has four entries and index 3 is the damaged pointer, so records with
            // record % 4 == 3 read as empty and every other record shows its own memo.
            EXPECT_EQ(copy->GetText(copied, "NOTE"), record % 4 == 3 ? "" : "memo " + std::to_string(record));
        }
    }
}

TEST_F(Columns, ColumnsTheProgramDoesNotNameTravelUnchanged)
{
    TableSpec spec;
    spec.level = TableLevel::DBase7;
    // Autoincrement, binary integer and binary double columns, plus a text column, which this test
    // fills only by patching bytes.
    spec.columns = {Column("CODE", 'C', 10), Column("SERIAL", '+', 4), Column("COUNT", 'I', 4),
                    Column("RATE", 'O', 8),  Column("EXTRA", 'C', 5)};
    auto table = Make(spec);
    for (int i = 0; i < 2; ++i) {
        table->Append();
        table->SetText("CODE", "R" + std::to_string(i));
        table->Post();
    }
    // SERIAL numbers the records 1 and 2 on its own; COUNT, never written, reads as no value.
    EXPECT_EQ(table->GetDouble(1, "SERIAL"), 1);
    EXPECT_EQ(table->GetDouble(2, "SERIAL"), 2);
    EXPECT_EQ(table->GetDouble(1, "COUNT"), std::nullopt);
    EXPECT_THROW(table->SetInteger("COUNT", 1), Error);  // no edit running
    table->Close();

    // Put values into the columns the program never writes, as another program would.
    std::string bytes = ReadBytes(folder_ / "T.DBF");
    // The first record starts after the 68-byte level-7 header, five 48-byte field descriptors and
    // one terminator byte.
    std::size_t record1 = 68 + 5 * 48 + 1;
    // Past the deletion flag and CODE's ten bytes, COUNT starts after SERIAL's four bytes, with
    // RATE at +8 and EXTRA at +16.
    bytes.replace(record1 + 1 + 10 + 4, 4, std::string("\x80\x00\x00\x2A", 4));
    bytes.replace(record1 + 1 + 10 + 8, 8, "\xC0\x09\x21\xFB\x54\x44\x2D\x18");
    bytes.replace(record1 + 1 + 10 + 16, 5, "keep!");
    test::WriteBytes(folder_ / "T.DBF", bytes);

    table = Table::Open(RealFileLayer(), folder_.Path(), "T.DBF", "", Access::ReadWrite);
    std::string before = table->RawRecord(1);
    table->Edit(1);
    table->SetText("CODE", "CHANGED");
    // COUNT refuses assignment during an edit as well, and the edit stays open for Post.
    EXPECT_THROW(table->SetInteger("COUNT", 5), Error);
    table->Post();
    std::string after = table->RawRecord(1);
    // Only bytes 1 to 10, which hold CODE, may change; the flag and every column after CODE must
    // pass through the edit as they were.
    EXPECT_EQ(after.substr(0, 1) + after.substr(11), before.substr(0, 1) + before.substr(11));
    EXPECT_EQ(table->GetDouble(1, "COUNT"), 42);
    EXPECT_EQ(table->GetDouble(1, "RATE"), 3.141592653589793);
    EXPECT_EQ(table->GetText(1, "EXTRA"), "keep!");
}

TEST_F(Columns, TextCrossesTheTablesCodePage)
{
    TableSpec spec;
    spec.languageDriver = 0x02;  // cp850
    spec.columns = {Column("NAME", 'C', 10), Column("NOTE", 'M', 10)};
    auto table = Make(spec);
    table->Append();
    table->SetText("NAME", "\xC4pfel \x80");  // "Äpfel €" in Windows-1252; cp850 has no euro sign
    table->SetText("NOTE", "Gr\xFC\xDF" "e");  // "Grüße"
    table->Post();
    std::string raw = table->RawRecord(1);
    EXPECT_EQ(static_cast<unsigned char>(raw[1]), 0x8E);  // Ä in cp850
    EXPECT_EQ(table->GetText(1, "NAME"), "\xC4pfel \x80");
    EXPECT_EQ(table->GetText(1, "NOTE"), "Gr\xFC\xDF" "e");
    table->Close();

    KORVEL_SKIP_REST_ON_WINDOWS("dbfread reads the table");
    // An outside reader opens the file on its own, so this checks the stored bytes rather than
    // this engine's reading of them.
    auto result = test::RunPythonReader("dbfread_dump.py", test::Quote(folder_ / "T.DBF"));
    EXPECT_EQ(result.output.substr(0, 5), "\xC4pfel");
    EXPECT_NE(result.output.find("Gr\xFC\xDF" "e"), std::string::npos);
}

TEST_F(Columns, UnknownLanguageDriverConvertsNothing)
{
    TableSpec spec;
    spec.languageDriver = 0x26;  // cp866, not converted by this engine
    spec.columns = {Column("NAME", 'C', 4)};
    auto table = Make(spec);
    table->Append();
    table->SetText("NAME", "\xC4\x80\xFF");
    table->Post();
    // The leading space is the live-record flag and the trailing one pads NAME to its width of 4;
    // the three text bytes are stored unchanged.
    EXPECT_EQ(table->RawRecord(1), " \xC4\x80\xFF ");
    EXPECT_EQ(table->GetText(1, "NAME"), "\xC4\x80\xFF");
}

}  // namespace
}  // namespace korvel::dbase
