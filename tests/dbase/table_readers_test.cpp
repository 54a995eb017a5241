// Tables written by independent programs read by the engine, and tables the
// engine writes read by them: python3-dbf, python3-dbfread and Perl XBase
// (its dbf_dump tool), each run as a subprocess. None of them reads level 7
// tables, and python3-dbf reads no dBASE IV table with memos.

#include <gtest/gtest.h>


#include "dbase/table.h"
#include "dbf_test_support.h"

namespace korvel::dbase {
namespace {

using test::Column;
using test::Quote;
using test::RunCommand;
using test::RunPythonReader;
using test::ScratchFolder;

// 610 bytes with a CR LF inside: longer than a 512-byte memo block, so every writer and reader
// must follow it across blocks.
const std::string kLongMemo = "Red\r\nBlue " + std::string(600, 'x');

// The three sample records every writer below produces (texts in Windows-1252).
struct SampleRecord {
    std::string code;
    std::optional<double> qty;
    std::optional<double> price;
    std::optional<bool> ok;
    std::string when;
    std::string note;
};

// Built once, on the first call. Record 2 has an empty date and memo, and record 3 has no number
// or flag at all, so each reader's handling of unset values is checked.
const std::vector<SampleRecord>& Samples()
{
    static const std::vector<SampleRecord> samples = {
        {"B200 \xC4pfel", 5, 12.5, true, "20240309", kLongMemo},
        {"A100", -12, 1234567.89, false, "", ""},
        {"C300", std::nullopt, std::nullopt, std::nullopt, "19991231", "short"},
    };
    return samples;
}

// Opens by the given name, whose case may differ from the file's, then compares every field of the
// three records.
void ExpectSamples(const std::filesystem::path& folder, const std::string& file)
{
    auto table = Table::Open(RealFileLayer(), folder, file, "", Access::ReadOnly);
    // ASSERT leaves the function when the count differs, so the loop never indexes past the
    // samples.
    ASSERT_EQ(table->RecordCount(), Samples().size());
    for (std::uint32_t record = 1; record <= Samples().size(); ++record) {
        const SampleRecord& expected = Samples()[record - 1];
        SCOPED_TRACE("record " + std::to_string(record));
        EXPECT_EQ(table->GetText(record, "CODE"), expected.code);
        EXPECT_EQ(table->GetDouble(record, "QTY"), expected.qty);
        EXPECT_EQ(table->GetDouble(record, "PRICE"), expected.price);
        EXPECT_EQ(table->GetBool(record, "OK"), expected.ok);
        EXPECT_EQ(table->GetText(record, "WHEN"), expected.when);
        EXPECT_EQ(table->GetText(record, "NOTE"), expected.note);
    }
}

TEST(ForeignTables, Dbase3WithMemosByPythonDbf)
{
    KORVEL_SKIP_REST_ON_WINDOWS("python3-dbf writes the table");
    ScratchFolder folder;
    auto result = RunPythonReader("pydbf_write.py", Quote(folder / "PYDBF.DBF"));
    ASSERT_EQ(result.status, 0) << result.output;
    // Written as PYDBF.DBF and opened as pydbf.dbf, so the open must find it whatever the case.
    ExpectSamples(folder.Path(), "pydbf.dbf");
}

TEST(ForeignTables, Dbase3And4WithMemosByPerlXBase)
{
    KORVEL_SKIP_REST_ON_WINDOWS("Perl XBase writes the table");
    for (const char* level : {"3", "4"}) {
        SCOPED_TRACE(std::string("level ") + level);
        ScratchFolder folder;
        auto result = RunCommand("perl " + std::string(KORVEL_SOURCE_DIR) + "/tests/dbase/readers/xbase_write.pl " +
                                 Quote(folder / "xbase.dbf") + " " + level);
        ASSERT_EQ(result.status, 0) << result.output;
        // Written as xbase.dbf and opened as XBASE.DBF.
        ExpectSamples(folder.Path(), "XBASE.DBF");
    }
}

// Unset optional values are never set, so they stay empty in the file the readers see.
void WriteSamples(const std::filesystem::path& folder, TableLevel level)
{
    TableSpec spec;
    spec.level = level;
    spec.columns = {Column("CODE", 'C', 25), Column("QTY", 'N', 4),  Column("PRICE", 'N', 10, 2),
                    Column("OK", 'L', 1),    Column("WHEN", 'D', 8), Column("NOTE", 'M', 10)};
    Table::Create(RealFileLayer(), folder, "SAMPLE.DBF", spec);
    auto table = Table::Open(RealFileLayer(), folder, "SAMPLE.DBF", "", Access::ReadWrite);
    for (const SampleRecord& sample : Samples()) {
        table->Append();
        table->SetText("CODE", sample.code);
        if (sample.qty)
            table->SetDouble("QTY", *sample.qty);
        if (sample.price)
            table->SetDouble("PRICE", *sample.price);
        if (sample.ok)
            table->SetBool("OK", *sample.ok);
        table->SetText("WHEN", sample.when);
        table->SetText("NOTE", sample.note);
        table->Post();
    }
    table->Close();
}

// The samples as the Python dump scripts print them.
std::string PythonDump()
{
    std::string dump;
    // Joins fields with 0x1F and ends each record with 0x1E, the separators the dump scripts
    // print. An unset flag prints empty, a set one T or F.
    for (const SampleRecord& sample : Samples())
        dump += sample.code + '\x1f' + test::PythonFloatText(sample.qty) + '\x1f' +
                test::PythonFloatText(sample.price) + '\x1f' + (sample.ok ? (*sample.ok ? "T" : "F") : "") + '\x1f' +
                sample.when + '\x1f' + sample.note + '\x1e';
    return dump;
}

TEST(OurTablesElsewhere, ReadByDbfread)
{
    for (TableLevel level : {TableLevel::DBase3, TableLevel::DBase4}) {
        SCOPED_TRACE(static_cast<int>(level));
        ScratchFolder folder;
        WriteSamples(folder.Path(), level);
        // The skip comes after WriteSamples, so the engine still writes the table on Windows.
        KORVEL_SKIP_REST_ON_WINDOWS("dbfread reads the table");
        auto result = RunPythonReader("dbfread_dump.py", Quote(folder / "SAMPLE.DBF"));
        ASSERT_EQ(result.status, 0) << result.output;
        EXPECT_EQ(result.output, PythonDump());
    }
}

TEST(OurTablesElsewhere, Dbase3ReadByPythonDbf)
{
    ScratchFolder folder;
    WriteSamples(folder.Path(), TableLevel::DBase3);
    KORVEL_SKIP_REST_ON_WINDOWS("python3-dbf reads the table");
    auto result = RunPythonReader("pydbf_dump.py", Quote(folder / "SAMPLE.DBF"));
    ASSERT_EQ(result.status, 0) << result.output;
    EXPECT_EQ(result.output, PythonDump());
}

// The expected text splits string literals after each \x1f, so the next digit is not read into the
// hex escape.
TEST(OurTablesElsewhere, ReadByPerlDbfDump)
{
    // dbf_dump prints numbers as Perl numbers, flags as 1/0 and unset values empty.
    const std::string expected = "B200 \xC4pfel\x1f" "5\x1f" "12.5\x1f" "1\x1f" "20240309\x1f" + kLongMemo + "\x1e" +
                                 "A100\x1f-12\x1f" "1234567.89\x1f" "0\x1f\x1f\x1e" +
                                 "C300\x1f\x1f\x1f\x1f" "19991231\x1fshort\x1e";
    for (TableLevel level : {TableLevel::DBase3, TableLevel::DBase4}) {
        SCOPED_TRACE(static_cast<int>(level));
        ScratchFolder folder;
        WriteSamples(folder.Path(), level);
        KORVEL_SKIP_REST_ON_WINDOWS("Perl XBase reads the table");
        // The shell's printf turns octal 037 and 036 into the 0x1F and 0x1E separators; the
        // backslashes are doubled for C++.
        auto result = RunCommand("dbf_dump --fs \"$(printf '\\037')\" --rs \"$(printf '\\036')\" " +
                                 Quote(folder / "SAMPLE.DBF"));
        ASSERT_EQ(result.status, 0) << result.output;
        EXPECT_EQ(result.output, expected);
    }
}

}  // namespace
}  // namespace korvel::dbase
