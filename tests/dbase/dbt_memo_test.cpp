// Memo files: lengths around block boundaries, updates that never touch
// another record's memo, the next-free pointer, a free chain left by another
// program, and what a dBASE III memo cannot hold.

#include <gtest/gtest.h>

#include "common/error.h"
#include "dbase/dbf_header.h"
#include "dbase/table.h"
#include "dbf_test_support.h"

namespace korvel::dbase {
namespace {

using test::Column;
using test::ReadBytes;
using test::ScratchFolder;
using test::WriteBytes;

// Creates M.DBF with a 4-wide character column and a memo column at the given level and memo block
// size, then reopens it read-write. The caller owns the returned table and closes it before any
// test reads the files byte by byte.
std::unique_ptr<Table> MakeMemoTable(const std::filesystem::path& folder, TableLevel level, std::uint16_t blockSize)
{
    TableSpec spec;
    spec.level = level;
    spec.memoBlockSize = blockSize;
    spec.columns = {Column("CODE", 'C', 4), Column("NOTE", 'M', 10)};
    Table::Create(RealFileLayer(), folder, "M.DBF", spec);
    return Table::Open(RealFileLayer(), folder, "M.DBF", "", Access::ReadWrite);
}

// The first four bytes of M.DBT are the next-free block pointer. The tests multiply it by the
// block size and expect the file's size, so the pointer must always sit exactly at the file's end.
std::uint32_t NextFreeBlock(const std::filesystem::path& folder) { return ReadU32(ReadBytes(folder / "M.DBT").data()); }

struct MemoFormatCase {
    TableLevel level;
    std::uint16_t blockSize;
};

class MemoFormats : public ::testing::TestWithParam<MemoFormatCase> {};

TEST_P(MemoFormats, LengthsAroundBlockBoundariesSurvive)
{
    ScratchFolder folder;
    auto table = MakeMemoTable(folder.Path(), GetParam().level, GetParam().blockSize);
    std::vector<std::string> memos;
    // The lengths sit just below, at and just above points near 512 and 1024 bytes, so memos that
    // exactly fill a block, or spill one byte into the next, are covered in every format. The
    // 5000-byte memo spans many blocks.
    for (std::size_t length : {1, 503, 504, 505, 510, 511, 512, 1016, 1017, 1024, 5000}) {
        std::string memo;
        for (std::size_t i = 0; i < length; ++i)
            memo += i % 50 == 49 ? '\r' : i % 50 == 0 && i > 0 ? '\n' : static_cast<char>('a' + i % 26);
        memos.push_back(memo);
        table->Append();
        table->SetText("NOTE", memo);
        table->Post();
    }
    // Closing and opening again read-only makes the memos come back through a fresh open of the
    // files.
    table->Close();
    table = Table::Open(RealFileLayer(), folder.Path(), "M.DBF", "", Access::ReadOnly);
    for (std::uint32_t record = 1; record <= memos.size(); ++record)
        EXPECT_EQ(table->GetText(record, "NOTE"), memos[record - 1]) << "length " << memos[record - 1].size();
    // The widening to 64 bits keeps the product from overflowing. Equality means the writes left
    // no partial block at the end.
    EXPECT_EQ(std::uint64_t{NextFreeBlock(folder.Path())} * GetParam().blockSize,
              std::filesystem::file_size(folder / "M.DBT"));
}

TEST_P(MemoFormats, AnUpdateNeverTouchesAnotherRecordsMemo)
{
    ScratchFolder folder;
    auto table = MakeMemoTable(folder.Path(), GetParam().level, GetParam().blockSize);
    for (const char* memo : {"first", "second", "third"}) {
        table->Append();
        table->SetText("NOTE", memo);
        table->Post();
    }
    table->Close();
    const std::string dbtBefore = ReadBytes(folder / "M.DBT");

    table = Table::Open(RealFileLayer(), folder.Path(), "M.DBF", "", Access::ReadWrite);
    table->Edit(2);
    table->SetText("NOTE", "second");  // unchanged: no new blocks
    table->Post();
    table->Close();
    // Writing the same text again must leave the memo file byte for byte as it was, the next-free
    // pointer included.
    EXPECT_EQ(ReadBytes(folder / "M.DBT"), dbtBefore);

    table = Table::Open(RealFileLayer(), folder.Path(), "M.DBF", "", Access::ReadWrite);
    table->Edit(1);
    table->SetText("NOTE", std::string(3000, 'L'));  // grows past its block
    table->Post();
    table->Edit(3);
    table->SetText("NOTE", "3");  // shrinks
    table->Post();
    table->Edit(2);
    // Record 2's memo is blanked, so its memo field is cleared and it reads back as empty text.
    table->SetBlank("NOTE");
    table->Post();

    EXPECT_EQ(table->GetText(1, "NOTE"), std::string(3000, 'L'));
    EXPECT_EQ(table->GetText(2, "NOTE"), "");
    EXPECT_EQ(table->GetText(3, "NOTE"), "3");
    table->Close();
    std::string dbtAfter = ReadBytes(folder / "M.DBT");
    // Offset 0 holds the next-free pointer, which grows, so the comparison starts at byte 4.
    // Record 1's longer memo must therefore go in new blocks at the end and not over the blocks of
    // records 2 and 3.
    EXPECT_EQ(dbtAfter.substr(4, dbtBefore.size() - 4), dbtBefore.substr(4));  // old blocks untouched
    EXPECT_EQ(std::uint64_t{NextFreeBlock(folder.Path())} * GetParam().blockSize, dbtAfter.size());

    // The rest of the test reads the table with the Perl dump tool, so it is skipped on Windows.
    KORVEL_SKIP_REST_ON_WINDOWS("Perl XBase reads the table");
    auto result = test::RunCommand("dbf_dump --fs '|' " + test::Quote(folder / "M.DBF"));
    // CODE was never set, so each output line is an empty code, the '|' separator and then the
    // memo.
    EXPECT_EQ(result.output, "|" + std::string(3000, 'L') + "\n|\n|3\n");
}

INSTANTIATE_TEST_SUITE_P(Formats, MemoFormats,
                         ::testing::Values(MemoFormatCase{TableLevel::DBase3, 512},
                                           MemoFormatCase{TableLevel::DBase4, 512},
                                           MemoFormatCase{TableLevel::DBase4, 1024}),
                         [](const ::testing::TestParamInfo<MemoFormatCase>& info) {
                             // Names each instance from its case, e.g. DBase4Blocks1024.
                             return std::string(info.param.level == TableLevel::DBase3 ? "DBase3" : "DBase4") +
                                    "Blocks" + std::to_string(info.param.blockSize);
                         });

TEST(MemoFile, AFreeChainLeftByAnotherProgramStaysLinked)
{
    ScratchFolder folder;
    auto table = MakeMemoTable(folder.Path(), TableLevel::DBase4, 512);
    for (const char* memo : {"one", "two", "three"}) {
        table->Append();
        table->SetText("NOTE", memo);
        table->Post();
    }
    table->Close();
    // As a program that reuses space would leave it: record 2's memo freed,
    // block 2 a free run of one block whose link points at the end (block 4).
    std::string dbf = ReadBytes(folder / "M.DBF");
    // Record 2 starts after the 32-byte file header, two 32-byte column descriptors, the one-byte
    // header terminator and record 1's 15 bytes. Those 15 bytes are the deletion flag, 4 for CODE
    // and 10 for NOTE, giving 32+64+1+15 = 112.
    std::size_t record2 = 32 + 2 * 32 + 1 + 15;
    // Skipping the deletion flag and CODE (5 bytes) reaches NOTE, whose 10 bytes are blanked to
    // free record 2's memo.
    dbf.replace(record2 + 5, 10, std::string(10, ' '));
    WriteBytes(folder / "M.DBF", dbf);
    std::string dbt = ReadBytes(folder / "M.DBT");
    // The next-free pointer now names block 2, the start of the free chain.
    PutU32(dbt.data(), 2);
    dbt.replace(2 * 512, 8, std::string("\x04\0\0\0\x01\0\0\0", 8));
    WriteBytes(folder / "M.DBT", dbt);

    table = Table::Open(RealFileLayer(), folder.Path(), "M.DBF", "", Access::ReadWrite);
    table->Append();
    table->SetText("NOTE", "four");
    table->Post();
    table->Close();

    dbt = ReadBytes(folder / "M.DBT");
    // Five blocks: the header block, "one" at 1, the free run at 2, "three" at 3 and "four" at 4.
    // "four" went to the old end, and the free run's link moved to the new end, block 5.
    EXPECT_EQ(dbt.size(), 5u * 512);
    EXPECT_EQ(ReadU32(dbt.data()), 2u);             // the chain still starts at block 2
    EXPECT_EQ(ReadU32(dbt.data() + 2 * 512), 5u);   // and its last run leads to the new end
    EXPECT_EQ(ReadU32(dbt.data() + 2 * 512 + 4), 1u);
    table = Table::Open(RealFileLayer(), folder.Path(), "M.DBF", "", Access::ReadOnly);
    // Record 3 still reading "three" shows the new memo did not overwrite the block after the free
    // run.
    EXPECT_EQ(table->GetText(3, "NOTE"), "three");
    EXPECT_EQ(table->GetText(4, "NOTE"), "four");
}

TEST(MemoFile, ADbase3MemoCannotHoldItsTerminator)
{
    ScratchFolder folder;
    auto table = MakeMemoTable(folder.Path(), TableLevel::DBase3, 512);
    table->Append();
    // The 0x1A byte inside the text is what a dBASE III memo uses as its end, so Post must refuse
    // it.
    table->SetText("NOTE", "before\x1A" "after");
    EXPECT_THROW(table->Post(), Error);
    // Cancel discards the refused append, so the table stays at zero records.
    table->Cancel();
    EXPECT_EQ(table->RecordCount(), 0u);
}

}  // namespace
}  // namespace korvel::dbase
