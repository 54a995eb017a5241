// Byte-exact expectations for what the engine writes: an empty table's
// header, one record, one memo block in each memo format, a level 7 header.

#include <gtest/gtest.h>

#include "dbase/dbf_header.h"
#include "dbase/table.h"
#include "dbf_test_support.h"

namespace korvel::dbase {
namespace {

using test::Column;
using test::ReadBytes;
using test::ScratchFolder;

// Writes each byte as two uppercase hex digits and a space, so a failed comparison shows which
// byte differs.
std::string Hex(const std::string& bytes)
{
    static const char* digits = "0123456789ABCDEF";
    std::string text;
    for (unsigned char c : bytes) {
        text += digits[c >> 4];
        text += digits[c & 15];
        text += ' ';
    }
    return text;
}

// Each int is narrowed to one char, so values from 0 to 255 give one byte each.
std::string Bytes(std::initializer_list<int> values)
{
    std::string bytes;
    for (int v : values)
        bytes += static_cast<char>(v);
    return bytes;
}

// The three header date bytes are taken when the test runs, so they match a file created during
// the same day.
std::string Today()
{
    std::array<char, 3> today = TodayStamp();
    return std::string(today.data(), 3);
}

// Builds a 32-byte dBASE III/IV field descriptor: the name from offset 0, the type at 11, the
// length at 16 and the decimal count at 17, with every other byte zero.
std::string Descriptor(const std::string& name, char type, int length, int decimals)
{
    std::string d(32, '\0');
    d.replace(0, name.size(), name);
    d[11] = type;
    d[16] = static_cast<char>(length);
    d[17] = static_cast<char>(decimals);
    return d;
}

TEST(DbfBytes, EmptyDbase4TableAndOneRecord)
{
    ScratchFolder folder;
    TableSpec spec;
    spec.columns = {Column("CODE", 'C', 5), Column("PRICE", 'N', 6, 2), Column("OK", 'L', 1)};
    Table::Create(RealFileLayer(), folder.Path(), "ITEMS.DBF", spec);

    // The header length 0x81 is 129: 32 header bytes, plus 3 descriptors of 32 bytes, plus the
    // 0x0D terminator. The record length is 13: 1 flag byte, plus 5 + 6 + 1 for the fields. Byte
    // 29 holds the default driver 0x57, and the record count at bytes 4 to 7 is 0.
    const std::string header = Bytes({0x03}) + Today() + Bytes({0, 0, 0, 0, 0x81, 0, 13, 0}) + std::string(16, '\0') +
                               Bytes({0, 0x57, 0, 0}) + Descriptor("CODE", 'C', 5, 0) +
                               Descriptor("PRICE", 'N', 6, 2) + Descriptor("OK", 'L', 1, 0) + Bytes({0x0D});
    EXPECT_EQ(Hex(ReadBytes(folder / "ITEMS.DBF")), Hex(header + "\x1A"));

    auto table = Table::Open(RealFileLayer(), folder.Path(), "ITEMS.DBF", "", Access::ReadWrite);
    table->Append();
    table->SetText("CODE", "AB");
    table->SetDouble("PRICE", -1.005);
    table->SetBool("OK", false);
    table->Post();
    table->Close();

    std::string expected = header;
    // Byte 4 is the low byte of the record count, which is now 1. The record is a blank deletion
    // flag, "AB" padded to 5, -1.005 rounded half away from zero to " -1.01", and 'F'.
    expected[4] = 1;
    expected += " AB    -1.01F\x1A";
    EXPECT_EQ(Hex(ReadBytes(folder / "ITEMS.DBF")), Hex(expected));
}

TEST(DbfBytes, OneMemoInEachMemoFormat)
{
    const std::string memo = "Red\r\nBlue";
    for (TableLevel level : {TableLevel::DBase3, TableLevel::DBase4}) {
        SCOPED_TRACE(static_cast<int>(level));
        ScratchFolder folder;
        TableSpec spec;
        spec.level = level;
        spec.columns = {Column("NOTE", 'M', 10)};
        Table::Create(RealFileLayer(), folder.Path(), "items.dbf", spec);
        auto table = Table::Open(RealFileLayer(), folder.Path(), "items.dbf", "", Access::ReadWrite);
        table->Append();
        table->SetText("NOTE", memo);
        table->Post();
        table->Close();

        std::string dbf = ReadBytes(folder / "items.dbf");
        // The version byte differs by memo format: 0x83 for dBASE III and 0x8B for dBASE IV. In
        // both, the memo pointer is "1" right-aligned in 10 characters.
        EXPECT_EQ(static_cast<unsigned char>(dbf[0]), level == TableLevel::DBase3 ? 0x83 : 0x8B);
        EXPECT_EQ(dbf.substr(dbf.size() - 12), "          1\x1A");  // flag, block 1, end marker

        std::string block0(512, '\0');
        block0[0] = 2;  // next free block
        std::string block1(512, '\0');
        // The dBASE III memo ends with two 0x1A bytes. The dBASE IV block instead starts with an
        // 8-byte header whose length field is 17, the 8 header bytes plus 9 bytes of text, and
        // block 0 stores the file name in uppercase.
        if (level == TableLevel::DBase3) {
            block0[16] = 3;
            block1.replace(0, memo.size() + 2, memo + "\x1A\x1A");
        } else {
            block0.replace(8, 5, "ITEMS");
            block0[18] = 2;
            block0[19] = 1;
            block0[21] = 2;  // block size 512
            block1.replace(0, 8, Bytes({0xFF, 0xFF, 0x08, 0x00, 17, 0, 0, 0}));
            block1.replace(8, memo.size(), memo);
        }
        EXPECT_EQ(Hex(ReadBytes(folder / "items.dbt")), Hex(block0 + block1));
    }
}

// A level 7 header is 68 bytes, each descriptor 48, plus the terminator, which makes 165 bytes,
// and the 0x1A end marker brings the file to 166. The record is 8 bytes: a flag, 3 for
// A_LONGER_COLUMN_NAME and 4 for N. Type, length and decimals sit at offset 32 of each descriptor,
// after a 32-byte name area.
TEST(DbfBytes, Level7HeaderCarriesTheDriverNameAndLongDescriptors)
{
    ScratchFolder folder;
    TableSpec spec;
    spec.level = TableLevel::DBase7;
    spec.columns = {Column("A_LONGER_COLUMN_NAME", 'C', 3), Column("N", 'I', 4)};
    Table::Create(RealFileLayer(), folder.Path(), "SEVEN.DBF", spec);
    std::string file = ReadBytes(folder / "SEVEN.DBF");
    ASSERT_EQ(file.size(), 68u + 2 * 48 + 1 + 1);
    EXPECT_EQ(static_cast<unsigned char>(file[0]), 0x04);
    EXPECT_EQ(file.substr(8, 4), Bytes({165, 0, 8, 0}));  // header 165 bytes, record 8
    EXPECT_EQ(file.substr(32, 9), std::string("DBWINUS0") + '\0');
    EXPECT_EQ(file.substr(68, 21), std::string("A_LONGER_COLUMN_NAME") + '\0');
    EXPECT_EQ(file.substr(68 + 32, 3), Bytes({'C', 3, 0}));
    EXPECT_EQ(file.substr(116 + 32, 3), Bytes({'I', 4, 0}));
    EXPECT_EQ(file.substr(164), "\x0D\x1A");
}

}  // namespace
}  // namespace korvel::dbase
