// Files that disagree with themselves, foreign formats and missing companions:
// a clear error or a safe reading, never a read past the end.

#include <gtest/gtest.h>

#include <sstream>

#include "common/error.h"
#include "dbase/table.h"
#include "dbase/table_check.h"
#include "dbf_test_support.h"

namespace korvel::dbase {
namespace {

using test::Column;
using test::MessageOf;
using test::ReadBytes;
using test::ScratchFolder;
using test::WriteBytes;

// ITEMS.DBF (dBASE IV, CODE C(10), NOTE memo) with three records, each with a memo.
class Damaged : public ::testing::Test {
protected:
    // Builds the table every test here starts from, then keeps its bytes in dbf_, so a test can
    // damage a copy, Rewrite it, and put the original back with Rewrite(dbf_).
    void SetUp() override
    {
        TableSpec spec;
        spec.columns = {Column("CODE", 'C', 10), Column("NOTE", 'M', 10)};
        Table::Create(RealFileLayer(), folder_.Path(), "ITEMS.DBF", spec);
        auto table = Table::Open(RealFileLayer(), folder_.Path(), "ITEMS.DBF", "", Access::ReadWrite);
        for (const char* code : {"A", "B", "C"}) {
            table->Append();
            table->SetText("CODE", code);
            table->SetText("NOTE", std::string("memo of ") + code);
            table->Post();
        }
        table->Close();
        // Read after Close, so dbf_ holds the final header and end marker. The memo file ITEMS.DBT
        // stays on disk for the tests that damage it.
        dbf_ = ReadBytes(folder_ / "ITEMS.DBF");
    }

    void Rewrite(const std::string& bytes) { WriteBytes(folder_ / "ITEMS.DBF", bytes); }

    std::unique_ptr<Table> Open(Access access = Access::ReadOnly, const std::string& tag = "")
    {
        return Table::Open(RealFileLayer(), folder_.Path(), "ITEMS.DBF", tag, access);
    }

    // The 32-byte table header, one 32-byte descriptor for each of the two columns and one
    // terminator byte: 97, the length the error messages below quote.
    static constexpr std::size_t kHeaderLength = 32 + 2 * 32 + 1;
    // One leading flag byte, then CODE's 10 bytes and NOTE's 10-byte memo pointer, so NOTE starts
    // at offset 11 of a record.
    static constexpr std::size_t kRecordLength = 21;
    ScratchFolder folder_;
    std::string dbf_;
};

TEST_F(Damaged, HeaderShorterThan32Bytes)
{
    // 20 bytes cannot hold even the fixed 32-byte header.
    Rewrite(dbf_.substr(0, 20));
    EXPECT_NE(MessageOf([&] { Open(); }).find("shorter than a table header"), std::string::npos);
}

TEST_F(Damaged, HeaderLengthPastTheEnd)
{
    // 60 bytes keep the header fields but not the 97 bytes of header they claim.
    Rewrite(dbf_.substr(0, 60));
    EXPECT_NE(MessageOf([&] { Open(); }).find("header length 97 lies past the end of the file (60 bytes)"),
              std::string::npos);
}

TEST_F(Damaged, RecordCountPastTheEndIsReadAsFarAsTheFileGoes)
{
    // Keeps the header, two whole records and 5 bytes of the third. Offset 4 holds the record
    // count.
    std::string bytes = dbf_.substr(0, kHeaderLength + 2 * kRecordLength + 5);
    bytes[4] = 9;  // claims 9 records, holds 2 and a piece
    Rewrite(bytes);
    auto table = Open();
    // Reading counts only whole records, so the count is 2 and record 3 is refused. A writer
    // refuses the file outright.
    EXPECT_EQ(table->RecordCount(), 2u);
    EXPECT_EQ(table->GetText(2, "CODE"), "B");
    EXPECT_THROW(table->GetText(3, "CODE"), Error);
    table->Close();
    EXPECT_NE(MessageOf([&] { Open(Access::ReadWrite); }).find("counts 9 records but the file holds only 2"),
              std::string::npos);
}

TEST_F(Damaged, MemoPointersPastTheEndOfTheMemoFile)
{
    std::string bytes = dbf_;
    // Record 1's pointer now names a block past the memo file, and record 2's holds letters among
    // digits.
    bytes.replace(kHeaderLength + 11, 10, "       999");
    bytes.replace(kHeaderLength + kRecordLength + 11, 10, "    12ab34");
    Rewrite(bytes);
    std::string dbt = ReadBytes(folder_ / "ITEMS.DBT");
    // Block 3 is record 3's memo, since block 0 is the memo file header. Offset 4 of a block holds
    // its length.
    dbt[3 * 512 + 4] = 100;  // record 3's memo claims 100 bytes, more than the file holds
    // Cut to 40 bytes of block 3, so neither the claimed 100 bytes nor block 999 exist.
    WriteBytes(folder_ / "ITEMS.DBT", dbt.substr(0, 3 * 512 + 40));
    auto table = Open();
    EXPECT_NE(MessageOf([&] { table->GetText(1, "NOTE"); }).find("memo block 999 lies past its end"), std::string::npos);
    EXPECT_NE(MessageOf([&] { table->GetText(2, "NOTE"); }).find("which is not a memo block"), std::string::npos);
    EXPECT_NE(MessageOf([&] { table->GetText(3, "NOTE"); }).find("runs past its end"), std::string::npos);
    // A bad memo only fails the memo read; the record's other fields stay readable.
    EXPECT_EQ(table->GetText(3, "CODE"), "C");
}

TEST_F(Damaged, MemoBlockSizesOtherThanMultiplesOf512AreRefused)
{
    const std::string dbt = ReadBytes(folder_ / "ITEMS.DBT");
    for (int size : {1, 2, 64, 511, 513, 1000}) {
        std::string bytes = dbt;
        // Offsets 20 and 21 of the memo header hold the block size, low byte first: 513 is written
        // as 0x01, 0x02.
        bytes[20] = static_cast<char>(size & 0xFF);
        bytes[21] = static_cast<char>(size >> 8);
        WriteBytes(folder_ / "ITEMS.DBT", bytes);
        // Each size is refused only when a memo is read, and the message names the size.
        std::string message = MessageOf([&] { Open()->GetText(2, "NOTE"); });
        EXPECT_NE(message.find("block size " + std::to_string(size) + " is not a multiple of 512"), std::string::npos)
            << message;
    }
}

TEST_F(Damaged, AMemoWithoutItsHeaderStopsAtTheNextMemo)
{
    std::string dbt = ReadBytes(folder_ / "ITEMS.DBT");
    dbt.replace(512, 8, "lost....");  // record 1's memo loses its FF FF 08 00 and length
    WriteBytes(folder_ / "ITEMS.DBT", dbt);
    // Block 1 has no header now, so its bytes are taken as they stand. The checks show the text
    // stops before block 2, where record 2's memo begins.
    std::string text = Open()->GetText(1, "NOTE");
    EXPECT_EQ(text.find("memo of B"), std::string::npos) << text;
    EXPECT_EQ(text.substr(0, 16), "lost....memo of ");
}

TEST_F(Damaged, ALevel3MarkerOverLevel4MemosIsRefusedWhenRead)
{
    std::string bytes = dbf_;
    // Only the version byte changes: CODE reads as before and the memo read fails.
    bytes[0] = '\x83';
    Rewrite(bytes);
    auto table = Open();
    EXPECT_EQ(table->GetText(1, "CODE"), "A");
    EXPECT_NE(MessageOf([&] { table->GetText(1, "NOTE"); }).find("has the dBASE IV form"), std::string::npos);
}

// What an interrupted write leaves when its journal is lost: records the header
// does not count, memos past the next-free pointer. Readable, not writable.
TEST_F(Damaged, LeftoversOfAnInterruptedWriteAreNoticedOnOpen)
{
    std::string bytes = dbf_;
    // The header now counts 2 of the 3 records. The 22 leftover bytes are record 3's 21 bytes plus
    // the end marker.
    bytes[4] = 2;
    Rewrite(bytes);
    // A read-only open reads the 2 counted records; only a writer refuses the file.
    EXPECT_EQ(Open()->RecordCount(), 2u);
    std::string message = MessageOf([&] { Open(Access::ReadWrite); });
    EXPECT_NE(message.find("holds 22 bytes after the 2 records its header counts"), std::string::npos) << message;
    Rewrite(dbf_);

    std::string dbt = ReadBytes(folder_ / "ITEMS.DBT");
    std::string behind = dbt;
    // Offset 0 of the memo header is the next-free block. The value 2 points into blocks 2 and 3,
    // which records 2 and 3 still use.
    behind[0] = 2;
    WriteBytes(folder_ / "ITEMS.DBT", behind);
    // Reads ignore the next-free pointer, so record 3's memo still comes back.
    EXPECT_EQ(Open()->GetText(3, "NOTE"), "memo of C");
    message = MessageOf([&] { Open(Access::ReadWrite); });
    EXPECT_NE(message.find("next free block 2 lies before blocks in use (the file holds 4 blocks)"), std::string::npos)
        << message;
}

TEST_F(Damaged, TheEngineChecksATableBeforeItIsWritten)
{
    std::ostringstream out;
    // nullopt means no fault, and the report goes to out. The lower-case name still finds
    // ITEMS.DBF.
    EXPECT_EQ(CheckTable(RealFileLayer(), folder_.Path(), "items.dbf", out), std::nullopt);
    EXPECT_NE(out.str().find("memos: ok, 3 read"), std::string::npos) << out.str();
    // 161 bytes less 10 leave 151: the 97-byte header, two 21-byte records and 12 bytes, so only 2
    // records are whole.
    Rewrite(dbf_.substr(0, dbf_.size() - 10));
    EXPECT_EQ(CheckTable(RealFileLayer(), folder_.Path(), "items.dbf", out).value_or(""),
              "ITEMS.DBF: its header counts 3 records but the file holds only 2");
}

// The check reads memo pointers as the table does: a pointer the table reads
// is no fault, one it refuses is named.
TEST_F(Damaged, TheCheckReadsMemoPointersAsTheTableDoes)
{
    const std::size_t record1 = kHeaderLength + 11;
    const std::size_t record2 = kHeaderLength + kRecordLength + 11;
    // Record 1's own pointer, which the shared case copies into record 2.
    const std::string pointer1 = dbf_.substr(record1, 10);
    struct Case {
        const char* name;
        std::size_t at;
        std::string pointer;
        std::string fault;  // empty: no fault
    };
    // The NUL-padded pointer still reads as block 1, so it is no fault. A blank between digits is
    // refused like letters are.
    const Case cases[] = {
        {"NUL padded", record1, std::string("1") + std::string(9, '\0'), ""},
        {"letters", record1, "    12ab34", "record 1, NOTE: memo pointer '12ab34' is not a block number"},
        {"blank between digits", record1, "     1 2  ", "record 1, NOTE: memo pointer '1 2' is not a block number"},
        {"past the memo file", record1, "       999", "record 1, NOTE: memo block 999 lies beyond the end of the memo file"},
        {"shared", record2, pointer1, "record 2, NOTE: memo block 1 is also used by record 1, NOTE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string bytes = dbf_;
        // Each case starts from the undamaged bytes, so only one pointer differs.
        bytes.replace(c.at, 10, c.pointer);
        Rewrite(bytes);
        std::ostringstream out;
        const std::string fault = CheckTable(RealFileLayer(), folder_.Path(), "items.dbf", out).value_or("");
        if (c.fault.empty())
            EXPECT_EQ(fault, "");
        else
            EXPECT_NE(fault.find(c.fault), std::string::npos) << fault;
    }
}

TEST_F(Damaged, MissingEndMarkerAndTerminatorAreTolerated)
{
    std::string bytes = dbf_.substr(0, dbf_.size() - 1);  // no 0x1A
    bytes[kHeaderLength - 1] = '\0';                      // no 0x0D either
    Rewrite(bytes);
    // Opens for writing despite both missing bytes, and both fields are still found.
    auto table = Open(Access::ReadWrite);
    EXPECT_EQ(table->Fields().size(), 2u);
    table->Append();
    table->SetText("CODE", "D");
    table->Post();
    table->Close();
    table = Open();
    EXPECT_EQ(table->RecordCount(), 4u);
    EXPECT_EQ(table->GetText(3, "NOTE"), "memo of C");
    // The write puts the end marker back.
    EXPECT_EQ(ReadBytes(folder_ / "ITEMS.DBF").back(), '\x1A');
}

TEST_F(Damaged, RecordLengthOtherThanTheFieldsIsReadButNotWritten)
{
    std::string bytes = dbf_;
    bytes[4] = 2;
    // Offset 10 holds the record length, and 22 is one more than the fields need. The file is cut
    // to the header plus two 22-byte records (141 bytes), to match the count of 2.
    bytes[10] = static_cast<char>(kRecordLength + 1);
    bytes.resize(kHeaderLength + 2 * (kRecordLength + 1));
    Rewrite(bytes);
    EXPECT_EQ(Open()->RecordCount(), 2u);
    std::string message = MessageOf([&] { Open(Access::ReadWrite); });
    EXPECT_NE(message.find("record length 22 differs"), std::string::npos) << message;
}

TEST_F(Damaged, ForeignFormatsAreNamed)
{
    const std::pair<int, const char*> cases[] = {
        {0x30, "Visual FoxPro"}, {0xF5, "FoxPro 2.x"}, {0x02, "FoxBASE"}, {0x43, "dBASE IV SQL"}, {0x99, "not a dBASE"}};
    for (const auto& [version, name] : cases) {
        std::string bytes = dbf_;
        // Only the version byte differs, and each foreign value must be named in the refusal.
        bytes[0] = static_cast<char>(version);
        Rewrite(bytes);
        std::string message = MessageOf([&] { Open(); });
        EXPECT_NE(message.find(name), std::string::npos) << message;
    }
}

TEST_F(Damaged, RelatedDbase4VersionBytesAreRead)
{
    std::string bytes = dbf_;
    bytes[0] = 0x7B;  // dBASE IV with memo, as some tools mark it
    Rewrite(bytes);
    EXPECT_EQ(Open()->GetText(2, "NOTE"), "memo of B");
}

TEST_F(Damaged, AReadOnlyTableRefusesWrites)
{
    auto table = Open();
    // Append fails at once and BeginTransaction throws too. After Close even reads throw.
    EXPECT_NE(MessageOf([&] { table->Append(); }).find("open for reading only"), std::string::npos);
    EXPECT_THROW(table->BeginTransaction(), Error);
    table->Close();
    EXPECT_NE(MessageOf([&] { table->GetText(1, "CODE"); }).find("is closed"), std::string::npos);
}

TEST_F(Damaged, MissingFilesAndTags)
{
    EXPECT_NE(MessageOf([&] { Table::Open(RealFileLayer(), folder_.Path(), "OTHER.DBF", "", Access::ReadOnly); })
                  .find("does not exist"),
              std::string::npos);
    // The table has no index, so asking for tag CODE fails.
    EXPECT_NE(MessageOf([&] { Open(Access::ReadOnly, "CODE"); }).find("Index tag CODE not found"), std::string::npos);

    std::string bytes = dbf_;
    bytes[28] = 1;  // says it has a production index
    Rewrite(bytes);
    // With the flag set, the open looks for ITEMS.MDX and fails without it.
    EXPECT_NE(MessageOf([&] { Open(); }).find("ITEMS.MDX of table"), std::string::npos);
    Rewrite(dbf_);

    // The memo file is matched whatever the case of its name.
    std::filesystem::rename(folder_ / "ITEMS.DBT", folder_ / "items.Dbt");
    EXPECT_EQ(Open()->GetText(1, "NOTE"), "memo of A");  // found whatever its case
    std::filesystem::remove(folder_ / "items.Dbt");
    // With no memo file at all, the open itself fails and names it.
    EXPECT_NE(MessageOf([&] { Open(); }).find("memo file"), std::string::npos);
}

// A binary number column narrower than its type's width would be decoded past
// the end of the record: refused on open at every level, for reading too.
TEST(DamagedWidths, BinaryColumnsOfTheWrongWidthAreRefusedOnOpen)
{
    struct Case {
        TableLevel level;
        char type;
        std::uint16_t width;
    };
    const Case cases[] = {{TableLevel::DBase4, 'O', 3}, {TableLevel::DBase4, 'I', 3}, {TableLevel::DBase3, 'O', 7},
                          {TableLevel::DBase7, 'O', 4}, {TableLevel::DBase7, 'I', 2}, {TableLevel::DBase7, '+', 1},
                          {TableLevel::DBase4, 'L', 0}};
    for (const Case& c : cases) {
        ScratchFolder folder;
        TableSpec spec;
        spec.level = c.level;
        // Both columns are created as character columns, NUM with the case's width (1 for the zero
        // case, whose byte is set to 0 below). Both are retyped in the file bytes afterwards.
        spec.columns = {Column("CODE", 'C', 10), Column("NUM", 'C', c.width == 0 ? 1 : c.width)};
        Table::Create(RealFileLayer(), folder.Path(), "W.DBF", spec);
        {
            auto table = Table::Open(RealFileLayer(), folder.Path(), "W.DBF", "", Access::ReadWrite);
            table->Append();
            table->SetText("CODE", "A");
            table->Post();
        }
        std::string bytes = ReadBytes(folder / "W.DBF");
        bool level7 = c.level == TableLevel::DBase7;
        // Locates the second descriptor. Level 7 has a 68-byte header and 48-byte descriptors,
        // with the type at offset 32 and the length at 33. Lower levels use 32 bytes for both,
        // with the type at 11 and the length at 16.
        std::size_t descriptor = level7 ? 68 + 48 : 32 + 32;
        bytes[descriptor + (level7 ? 32 : 11)] = c.type;
        bytes[descriptor + (level7 ? 33 : 16)] = static_cast<char>(c.width);
        WriteBytes(folder / "W.DBF", bytes);
        std::string message = MessageOf([&] {
            // The message checked is the open's refusal, thrown before GetDouble runs.
            Table::Open(RealFileLayer(), folder.Path(), "W.DBF", "", Access::ReadOnly)->GetDouble(1, "NUM");
        });
        EXPECT_NE(message.find("field NUM of type " + std::string(1, c.type) + " has length " +
                               std::to_string(c.width)),
                  std::string::npos)
            << c.type << c.width << ": " << message;
    }
}

}  // namespace
}  // namespace korvel::dbase
