/*
 * Exercises MdxIndex end to end on an in-memory file layer. A test creates or opens a file, feeds
 * records through InsertRecord and UpdateRecord, and calls Flush. It then reads the bytes back, or
 * reopens the file and queries it with RecordsInOrder and FindEqual. Some tests compare the
 * written file byte for byte with hand-built pages, using Put, PutText and Get32 to write and read
 * little-endian fields at fixed offsets. Others cover tag metadata, refusals to create or to
 * write, unique, descending and FOR-clause tags, blank dates, one-page blocks and how little Flush
 * rewrites.
 */
#include "dbase/mdx_index.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "common/error.h"
#include "mdx_test_support.h"

namespace korvel::dbase {
namespace {

using test::Spec;

// This is the date given to Create and to writable Opens; the byte-for-byte worked example is
// built with this same day.
constexpr CalendarDate kDay{2024, 3, 9};

std::vector<FieldDescriptor> CodeField()
{
    return {{"CODE", 'C', 25, 0, 1}};
}

// Builds a record with one C(25) field: the deletion flag, then the code blank-padded to 25 bytes,
// 26 bytes in all.
std::string CodeRecord(std::string code, char flag = ' ')
{
    code.resize(25, ' ');
    return flag + code;
}

// Each value becomes exactly one byte, so a multi-byte field is written low byte first by listing
// its bytes in that order.
void Put(std::string& bytes, std::size_t offset, std::initializer_list<int> values)
{
    for (const int v : values)
        bytes[offset++] = static_cast<char>(v);
}

void PutText(std::string& bytes, std::size_t offset, std::string_view text)
{
    bytes.replace(offset, text.size(), text);
}

// Reads four bytes as a little-endian unsigned number, starting from the highest byte: 0C 00 00 00
// gives 12.
unsigned Get32(const std::string& bytes, std::size_t offset)
{
    unsigned value = 0;
    for (int i = 3; i >= 0; --i)
        value = value * 256 + static_cast<unsigned char>(bytes[offset + i]);
    return value;
}

// ITEMS.MDX of the format notes' worked example: tag CODE on a C(25) column, records
// 1 = "B200", 2 = "A100", 3 = "C300", made on 2024-03-09.
std::string WorkedExampleBytes()
{
    // Starts from eight pages of 512 bytes, all zero except the fields set below.
    std::string b(4096, '\0');
    Put(b, 0x000, {0x02, 0x7C, 0x03, 0x09});
    PutText(b, 0x004, "ITEMS");
    Put(b, 0x014, {0x02, 0x00, 0x00, 0x04, 0x01, 0x30, 0x20, 0x00, 0x01, 0x00, 0x02, 0x1B});
    Put(b, 0x020, {0x08, 0x00, 0x00, 0x00});
    Put(b, 0x02C, {0x7C, 0x03, 0x09});
    Put(b, 0x211, {0x01});
    Put(b, 0x220, {0x04});
    PutText(b, 0x224, "CODE");
    Put(b, 0x22F, {0x10});
    Put(b, 0x233, {0x02, 'C'});
    Put(b, 0x800, {0x06, 0, 0, 0, 0x02, 0, 0, 0, 0x10, 'C', 0x00, 0x1B, 0x19, 0x00, 0x1F, 0x00});
    Put(b, 0x810, {0x00, 0x00, 0x20, 0x00, 0x04});
    PutText(b, 0x818, "CODE");
    Put(b, 0x8F6, {0x01, 0x00, 0x06, 0, 0, 0, 0x06, 0, 0, 0});
    Put(b, 0x901, {0x7C, 0x03, 0x09});
    Put(b, 0x9E0, {0x01});
    Put(b, 0xC00, {0x03});
    const char* codes[] = {"A100", "B200", "C300"};
    const int records[] = {2, 1, 3};
    // Items go in key order, not record order. Each is 32 bytes at 0xC08 + 32 × i, with the record
    // number in its first byte and the 25-byte key, without the flag, starting four bytes in.
    for (int i = 0; i < 3; ++i) {
        const std::size_t item = 0xC08 + 32 * i;
        Put(b, item, {records[i]});
        PutText(b, item + 4, CodeRecord(codes[i]).substr(1));
    }
    return b;
}

TEST(MdxIndexTest, WorkedExampleIsWrittenByteForByte)
{
    MemoryFileLayer files;
    auto index = MdxIndex::Create(files, "/t/ITEMS.MDX", CodeField(), 0x57, {Spec("CODE", "CODE")}, kDay);
    index->InsertRecord(1, CodeRecord("B200"));
    index->InsertRecord(2, CodeRecord("A100"));
    index->InsertRecord(3, CodeRecord("C300"));
    index->Flush();

    const std::string& bytes = files.Bytes("/t/ITEMS.MDX");
    const std::string expected = WorkedExampleBytes();
    ASSERT_EQ(bytes.size(), expected.size());
    // Stopping at the first differing byte and printing its hex offset points straight at the
    // wrong field.
    for (std::size_t i = 0; i < bytes.size(); ++i)
        ASSERT_EQ(static_cast<unsigned char>(bytes[i]), static_cast<unsigned char>(expected[i]))
            << "at offset 0x" << std::hex << i;
}

TEST(MdxIndexTest, OpensTheWorkedExampleAndFindsEveryRecord)
{
    MemoryFileLayer files;
    files.Put("/t/ITEMS.MDX", WorkedExampleBytes());
    // This Open is read-only and gets no day.
    auto index = MdxIndex::Open(files, "/t/ITEMS.MDX", CodeField(), 0x57, false);
    ASSERT_EQ(index->Tags().size(), 1u);
    EXPECT_EQ(index->Tags()[0].name, "CODE");
    EXPECT_EQ(index->Tags()[0].expression, "CODE");
    EXPECT_EQ(index->Tags()[0].keyType, 'C');
    EXPECT_TRUE(index->Tags()[0].maintainable);
    EXPECT_FALSE(index->WriteRefusal());
    // The tag name is matched without regard to case.
    EXPECT_EQ(index->RecordsInOrder("code"), (std::vector<std::uint32_t>{2, 1, 3}));
    EXPECT_EQ(index->FindEqual("CODE", CodeRecord("B200")), std::vector<std::uint32_t>{1});
    // FindEqual matches the whole blank-padded key, so "B2" does not find "B200".
    EXPECT_EQ(index->FindEqual("CODE", CodeRecord("B2")), std::vector<std::uint32_t>{});
    EXPECT_THROW(index->InsertRecord(4, CodeRecord("A050")), Error);  // opened for reading
    EXPECT_THROW(index->FindEqual("NAME", CodeRecord("B200")), Error);
    auto writable = MdxIndex::Open(files, "/t/ITEMS.MDX", CodeField(), 0x57, true);
    // Record number 0 is refused even on a writable index.
    EXPECT_THROW(writable->InsertRecord(0, CodeRecord("A050")), Error);
}

TEST(MdxIndexTest, TheThirtySecondKeySplitsTheLeafUnderANewRoot)
{
    MemoryFileLayer files;
    auto index = MdxIndex::Create(files, "/t/ITEMS.MDX", CodeField(), 0x57, {Spec("CODE", "CODE")}, kDay);
    // Descending codes: every insert lands at the front, none is an append at the end.
    for (int i = 1; i <= 32; ++i)
        index->InsertRecord(static_cast<std::uint32_t>(i), CodeRecord("K" + std::to_string(100 - i)));
    index->Flush();

    const std::string& b = files.Bytes("/t/ITEMS.MDX");
    // The first leaf at page 6 stays as the left half. The split adds a right leaf at page 8 and a
    // root at page 10, each two pages, so the file grows from 8 to 12 pages.
    EXPECT_EQ(b.size(), 12u * 512);
    EXPECT_EQ(Get32(b, 32), 12u);        // page count
    EXPECT_EQ(Get32(b, 0x800), 10u);     // root
    EXPECT_EQ(Get32(b, 0x804), 6u);      // three nodes of two pages
    EXPECT_EQ(Get32(b, 0x800 + 248), 6u);
    EXPECT_EQ(Get32(b, 0x800 + 252), 8u);
    const std::size_t root = 10 * 512;
    const std::size_t left = 6 * 512;
    const std::size_t right = 8 * 512;
    EXPECT_EQ(Get32(b, root), 1u);
    // A branch node holds its key count and, from offset 8, a child pointer followed by a 25-byte
    // key within a 32-byte item. The key therefore starts at root + 12, and the next pointer lies
    // at root + 8 + 32.
    EXPECT_EQ(Get32(b, root + 8), 6u);
    const unsigned leftCount = Get32(b, left);
    EXPECT_EQ(leftCount + Get32(b, right), 32u);
    EXPECT_EQ(b.substr(root + 12, 25), b.substr(left + 8 + 32 * (leftCount - 1) + 4, 25));  // separator = last key left
    EXPECT_EQ(Get32(b, root + 8 + 32), 8u);  // last pointer: the right leaf
    EXPECT_EQ(Get32(b, left + 8 + 32 * leftCount), 0u);  // leaves end in a zero pointer
}

TEST(MdxIndexTest, SeveralTagsGetTheirPagesAndTheNameThreads)
{
    const std::vector<FieldDescriptor> fields = {
        {"CODE", 'C', 10, 0, 1}, {"CAT", 'C', 4, 0, 11}, {"PRICE", 'N', 10, 2, 15}, {"D", 'D', 8, 0, 25}};
    MemoryFileLayer files;
    auto index = MdxIndex::Create(files, "/t/items.mdx", fields, 0x57,
                                  {Spec("CODE", "CODE"), Spec("CAT", "UPPER(CAT)"), Spec("PRICE", "PRICE"),
                                   Spec("D", "D")},
                                  kDay);
    const std::string& b = files.Bytes("/t/items.mdx");
    // Four header pages plus, for each of the four tags, a two-page tag header and a two-page root
    // leaf make 4 + 4 × (2 + 2) = 20 pages.
    EXPECT_EQ(b.size(), 20u * 512);
    // The stored name comes from the file name without its extension, upper-cased and NUL-padded.
    EXPECT_EQ(b.substr(4, 6), std::string("ITEMS\0", 6));
    // Byte 28 holds the tag count.
    EXPECT_EQ(static_cast<int>(b[28]), 4);
    EXPECT_EQ(static_cast<int>(b[30]), 5);
    // The left, right and parent numbers thread the tags into a binary tree by name, numbered from
    // 1 in creation order. CODE is the root with CAT on its left and PRICE on its right, and D
    // hangs to the left of PRICE.
    const struct {
        unsigned headerPage;
        int left, right, parent;
        char type;
        // Item length is a 4-byte record pointer plus the key rounded up to four bytes, e.g. 4 +
        // 12 = 16 for C(10). maxKeys is the most such items that fit a 1024-byte block beside 12
        // other bytes: 63 × 16 = 1008 fits within 1012, while 64 × 16 does not.
        int keyLength, itemLength, maxKeys, singleField;
    } expected[] = {{4, 2, 3, 0, 'C', 10, 16, 63, 1},
                    {8, 0, 0, 1, 'C', 4, 8, 126, 0},
                    {12, 4, 0, 1, 'N', 12, 16, 63, 1},
                    {16, 0, 0, 3, 'D', 8, 12, 84, 1}};
    for (int i = 0; i < 4; ++i) {
        // Tag entries in the file header start at byte 544 and take 32 bytes each.
        const std::size_t e = 544 + 32 * i;
        EXPECT_EQ(Get32(b, e), expected[i].headerPage) << i;
        EXPECT_EQ(b[e + 16], expected[i].left) << i;
        EXPECT_EQ(b[e + 17], expected[i].right) << i;
        EXPECT_EQ(b[e + 18], expected[i].parent) << i;
        EXPECT_EQ(b[e + 20], expected[i].type) << i;
        const std::size_t t = expected[i].headerPage * 512;
        // Each tag's root leaf starts two pages after its tag header.
        EXPECT_EQ(Get32(b, t), expected[i].headerPage + 2) << i;
        EXPECT_EQ(b[t + 12], expected[i].keyLength) << i;
        EXPECT_EQ(static_cast<unsigned char>(b[t + 14]), expected[i].maxKeys) << i;
        EXPECT_EQ(b[t + 16], expected[i].type == 'D' ? 1 : 0) << i;
        EXPECT_EQ(b[t + 18], expected[i].itemLength) << i;
        // Byte 480 of the tag header is 1 for a key that is a plain column and 0 for UPPER(CAT).
        EXPECT_EQ(b[t + 480], expected[i].singleField) << i;
    }
    EXPECT_EQ(index->Tags()[1].expression, "UPPER(CAT)");
    EXPECT_EQ(index->Tags()[2].keyType, 'N');
}

TEST(MdxIndexTest, CreateRefusesTagsItCannotKeep)
{
    MemoryFileLayer files;
    const auto fields = CodeField();
    // Each list fails for one reason: an unknown column, a key of 5 × 25 = 125 bytes, two tag
    // names differing only in case, an overlong name, a FOR clause that is not logical, and a
    // logical key.
    const std::vector<std::vector<TagSpec>> bad = {
        {Spec("CODE", "NOSUCH")},
        {Spec("CODE", "CODE+CODE+CODE+CODE+CODE")},  // 125 bytes: longer than a key can be
        {Spec("CODE", "CODE"), Spec("code", "UPPER(CODE)")},
        {Spec("TOOLONGNAME", "CODE")},
        {Spec("CODE", "CODE", "CODE")},  // a FOR clause that is no condition
        {Spec("CODE", "CODE = 'A'")},    // a logical key
    };
    for (const auto& tags : bad)
        EXPECT_THROW(MdxIndex::Create(files, "/t/X.MDX", fields, 0x57, tags, kDay), Error) << tags[0].expression;
    // A refused Create leaves no file behind.
    EXPECT_FALSE(files.Exists("/t/X.MDX"));
}

TEST(MdxIndexTest, WriteRefusalNamesTheTagAndItsExpressionOrTheDriver)
{
    MemoryFileLayer files;
    MdxIndex::Create(files, "/t/A.MDX", CodeField(), 0x57, {Spec("CODE", "CODE"), Spec("ODD", "UPPER(CODE)")}, kDay);
    // The same file read by a table that lacks the column: the tag cannot be kept.
    auto other = MdxIndex::Open(files, "/t/A.MDX", {{"NAME", 'C', 25, 0, 1}}, 0x57, true, kDay);
    // The refusal names the first tag that cannot be kept, with its expression and the parser's
    // own message.
    ASSERT_TRUE(other->WriteRefusal());
    EXPECT_EQ(*other->WriteRefusal(),
              "Cannot update index A.MDX: tag CODE (CODE) cannot be kept up to date: unknown column CODE");
    EXPECT_FALSE(other->Tags()[0].maintainable);
    EXPECT_THROW(other->InsertRecord(1, CodeRecord("X")), Error);
    // Reads still do not throw; the list is empty because no record was ever inserted.
    EXPECT_TRUE(other->RecordsInOrder("CODE").empty());  // reading stays possible

    // The file and fields are the same, but a language driver whose sort order is not known
    // refuses writes for the whole index. The driver 0x01 is accepted.
    auto western = MdxIndex::Open(files, "/t/A.MDX", CodeField(), 0x58, true, kDay);
    ASSERT_TRUE(western->WriteRefusal());
    EXPECT_EQ(*western->WriteRefusal(),
              "Cannot update index A.MDX: the sort order of language driver 0x58 is not known");
    EXPECT_THROW(western->InsertRecord(1, CodeRecord("X")), Error);
    EXPECT_FALSE(MdxIndex::Open(files, "/t/A.MDX", CodeField(), 0x01, true, kDay)->WriteRefusal());
}

TEST(MdxIndexTest, AnExpressionTheEngineDoesNotKnowIsRefusedWithItsText)
{
    MemoryFileLayer files;
    MdxIndex::Create(files, "/t/A.MDX", CodeField(), 0x57, {Spec("CODE", "CODE")}, kDay);
    std::string& b = files.Bytes("/t/A.MDX");
    const char expression[] = "SOUNDEX(CODE)";
    // The expression text sits 24 bytes into the tag header, and sizeof includes the terminating
    // NUL, marking where the new text ends.
    std::memcpy(&b[4 * 512 + 24], expression, sizeof expression);
    auto index = MdxIndex::Open(files, "/t/A.MDX", CodeField(), 0x57, true, kDay);
    ASSERT_TRUE(index->WriteRefusal());
    EXPECT_EQ(*index->WriteRefusal(),
              "Cannot update index A.MDX: tag CODE (SOUNDEX(CODE)) cannot be kept up to date: unknown function "
              "SOUNDEX()");
    // Unlike the missing-column case above, the unknown function makes FindEqual throw as well.
    EXPECT_THROW(index->FindEqual("CODE", CodeRecord("A")), Error);
}

TEST(MdxIndexTest, UniqueTagsIndexOnlyTheFirstRecordOfAKey)
{
    MemoryFileLayer files;
    auto index = MdxIndex::Create(files, "/t/U.MDX", CodeField(), 0x57,
                                  {Spec("CODE", "CODE", "", true), Spec("ALL", "CODE")}, kDay);
    index->InsertRecord(1, CodeRecord("A"));
    EXPECT_TRUE(index->WouldViolateUnique(0, CodeRecord("A")));
    // Passing the record's own number means a record already holding the key is not counted
    // against itself.
    EXPECT_FALSE(index->WouldViolateUnique(1, CodeRecord("A")));  // record 1 keeping its own key
    EXPECT_FALSE(index->WouldViolateUnique(0, CodeRecord("B")));
    index->InsertRecord(2, CodeRecord("A"));  // the table would refuse it; the index still behaves as dBASE
    EXPECT_EQ(index->FindEqual("CODE", CodeRecord("A")), std::vector<std::uint32_t>{1});
    EXPECT_EQ(index->FindEqual("ALL", CodeRecord("A")), (std::vector<std::uint32_t>{1, 2}));
    // Record 2 stays out of the tag; editing it without changing its key is no violation.
    EXPECT_TRUE(index->WouldViolateUnique(2, CodeRecord("A")));
    // With the old contents given as the third argument, an edit that keeps the key A is no
    // violation, even though record 2 is outside the tag.
    EXPECT_FALSE(index->WouldViolateUnique(2, CodeRecord("A"), CodeRecord("A")));
    index->InsertRecord(3, CodeRecord("B"));
    EXPECT_TRUE(index->WouldViolateUnique(3, CodeRecord("A")));
    // Moving record 3 from B to A still clashes with record 1, whether or not the old contents are
    // given.
    EXPECT_TRUE(index->WouldViolateUnique(3, CodeRecord("A"), CodeRecord("B")));
    index->UpdateRecord(3, CodeRecord("B"), CodeRecord("C"));
    // The update moved record 3's entry from B to C, and record 2 is still absent.
    EXPECT_EQ(index->RecordsInOrder("CODE"), (std::vector<std::uint32_t>{1, 3}));
    EXPECT_EQ(index->FindEqual("CODE", CodeRecord("C")), std::vector<std::uint32_t>{3});
    EXPECT_TRUE(index->FindEqual("CODE", CodeRecord("B")).empty());
}

TEST(MdxIndexTest, DescendingTagsKeepKeysFromGreatestToSmallest)
{
    MemoryFileLayer files;
    auto index = MdxIndex::Create(files, "/t/D.MDX", CodeField(), 0x57, {Spec("CODE", "CODE", "", false, true)}, kDay);
    const char* codes[] = {"M", "A", "Z", "M", "B"};
    for (std::uint32_t i = 0; i < 5; ++i)
        index->InsertRecord(i + 1, CodeRecord(codes[i]));
    // The keys come out as Z, M, M, B, A, and the two M records keep insertion order, 1 before 4,
    // even in a descending tag.
    EXPECT_EQ(index->RecordsInOrder("CODE"), (std::vector<std::uint32_t>{3, 1, 4, 5, 2}));
    EXPECT_EQ(index->FindEqual("CODE", CodeRecord("M")), (std::vector<std::uint32_t>{1, 4}));
    EXPECT_EQ(files.Bytes("/t/D.MDX")[4 * 512 + 8], 0x18);
}

TEST(MdxIndexTest, ForClausesDecideWhichRecordsAreIndexed)
{
    const std::vector<FieldDescriptor> fields = {{"CODE", 'C', 4, 0, 1}, {"QTY", 'N', 4, 0, 5}};
    auto record = [](std::string code, std::string qty, char flag = ' ') {
        code.resize(4, ' ');
        qty.insert(qty.begin(), 4 - qty.size(), ' ');
        return flag + code + qty;
    };
    MemoryFileLayer files;
    auto index = MdxIndex::Create(files, "/t/F.MDX", fields, 0x57,
                                  {Spec("LIVE", "CODE", ".NOT. DELETED() .AND. QTY > 0"), Spec("QTY", "QTY")}, kDay);
    index->InsertRecord(1, record("A", "5"));
    index->InsertRecord(2, record("B", "0"));
    index->InsertRecord(3, record("C", "7", '*'));
    EXPECT_EQ(index->RecordsInOrder("LIVE"), std::vector<std::uint32_t>{1});
    EXPECT_EQ(index->RecordsInOrder("QTY"), (std::vector<std::uint32_t>{2, 1, 3}));  // deleted records keep keys
    index->UpdateRecord(2, record("B", "0"), record("B", "3"));
    index->UpdateRecord(1, record("A", "5"), record("A", "5", '*'));
    // Updates re-check the FOR clause: record 2 enters LIVE once its QTY is 3, and record 1 leaves
    // it once deleted.
    EXPECT_EQ(index->RecordsInOrder("LIVE"), std::vector<std::uint32_t>{2});
    EXPECT_EQ(index->RecordsInOrder("QTY"), (std::vector<std::uint32_t>{2, 1, 3}));
    // Only the QTY bytes form this key, so the code "?" is ignored and "  3" is padded to "   3".
    EXPECT_EQ(index->FindEqual("QTY", record("?", "  3")), std::vector<std::uint32_t>{2});
}

TEST(MdxIndexTest, DateTagsKeepAnExistingBlankKey)
{
    const std::vector<FieldDescriptor> fields = {{"WHEN", 'D', 8, 0, 1}};
    MemoryFileLayer files;
    auto index = MdxIndex::Create(files, "/t/W.MDX", fields, 0x57, {Spec("WHEN", "WHEN")}, kDay);
    index->InsertRecord(1, " 20240309");
    index->InsertRecord(2, "         ");
    index->InsertRecord(3, " 19991231");
    index->Flush();
    // The blank date of record 2 sorts after both real dates.
    EXPECT_EQ(index->RecordsInOrder("WHEN"), (std::vector<std::uint32_t>{3, 1, 2}));

    // Another writer's blank (1.0E300) in the file: new blank dates take the same bytes.
    std::string& b = files.Bytes("/t/W.MDX");
    // This is the third item of the root leaf at page 6: 8 bytes into the node, two 12-byte items
    // on, then 4 bytes past the record pointer. It holds record 2's blank key.
    const std::size_t lastKey = 6 * 512 + 8 + 2 * 12 + 4;
    b.replace(lastKey, 8, std::string("\x9C\x75\x00\x88\x3C\xE4\x37\x7E", 8));
    auto reopened = MdxIndex::Open(files, "/t/W.MDX", fields, 0x57, true, kDay);
    reopened->InsertRecord(4, "         ");
    reopened->Flush();
    // The new blank key goes in the next 12-byte item and copies the blank bytes already in the
    // file.
    EXPECT_EQ(b.substr(lastKey + 12, 8), std::string("\x9C\x75\x00\x88\x3C\xE4\x37\x7E", 8));
    EXPECT_EQ(reopened->FindEqual("WHEN", "         "), (std::vector<std::uint32_t>{2, 4}));
}

TEST(MdxIndexTest, BlocksOfOnePageAreReadAndSplitAsTheHeaderSays)
{
    // A one-tag file with 512-byte blocks: header, tag header at page 4, empty root leaf at page 5.
    std::string b(6 * 512, '\0');
    Put(b, 0, {0x02, 0x7C, 0x03, 0x09});
    Put(b, 20, {0x01, 0x00, 0x00, 0x02, 0x01, 0x30, 0x20, 0x00, 0x01, 0x00, 0x02, 0x1B, 0x06});
    Put(b, 529, {0x01});
    Put(b, 544, {0x04});
    PutText(b, 548, "CODE");
    Put(b, 559, {0x10, 0, 0, 0, 0x02, 'C'});
    Put(b, 2048, {0x05, 0, 0, 0, 0x01, 0, 0, 0, 0x10, 'C', 0x00, 0x1B, 25, 0, 15, 0, 0, 0, 32, 0, 1});
    PutText(b, 2048 + 24, "CODE");
    MemoryFileLayer files;
    files.Put("/t/S.MDX", b);
    // The index is opened writable on this hand-built file and must follow the one-page block size
    // the header gives.
    auto index = MdxIndex::Open(files, "/t/S.MDX", CodeField(), 0x57, true, kDay);
    std::vector<std::pair<std::string, std::uint32_t>> model;
    for (std::uint32_t r = 1; r <= 400; ++r) {
        // r × 7919 mod 251 repeats codes across 400 records. For example, S25 comes from r = 2 and
        // from r = 253, since 253 leaves 2 when divided by 251.
        const std::string code = "S" + std::to_string(r * 7919 % 251);
        index->InsertRecord(r, CodeRecord(code));
        model.emplace_back(CodeRecord(code), r);
    }
    index->Flush();
    // Sorting pairs of key and record number puts equal keys in record-number order, the order the
    // index is expected to return.
    std::sort(model.begin(), model.end());
    std::vector<std::uint32_t> expected;
    for (const auto& entry : model)
        expected.push_back(entry.second);
    auto reopened = MdxIndex::Open(files, "/t/S.MDX", CodeField(), 0x57, false, kDay);
    EXPECT_EQ(reopened->RecordsInOrder("CODE"), expected);
    EXPECT_EQ(reopened->FindEqual("CODE", CodeRecord("S25")), (std::vector<std::uint32_t>{2, 253}));
    const std::string& after = files.Bytes("/t/S.MDX");
    EXPECT_EQ(after.size(), Get32(after, 32) * 512);
    // There must be at least one new page per 15 keys, since a one-page node holds at most 15: 6
    // pages plus 400 / 15 = 26 more.
    EXPECT_GE(after.size(), 6u * 512 + 400 / 15 * 512);  // nodes of one page each
    // Page 5 was the root leaf, and it must still keep within the one-page limit.
    EXPECT_LE(Get32(after, 5 * 512), 15u);
}

TEST(MdxIndexTest, FlushWritesOnlyWhatChanged)
{
    MemoryFileLayer files;
    auto index = MdxIndex::Create(files, "/t/ITEMS.MDX", CodeField(), 0x57, {Spec("CODE", "CODE")}, kDay);
    // 7919 shares no factor with 2000, so the 2000 codes are all different.
    for (std::uint32_t i = 1; i <= 2000; ++i)
        index->InsertRecord(i, CodeRecord("C" + std::to_string(i * 7919 % 2000)));
    index->Flush();
    const std::string before = files.Bytes("/t/ITEMS.MDX");
    const std::string code = "C" + std::to_string(5 * 7919 % 2000);
    // Record 5 holds C1595, and the update turns it into C1595X.
    index->UpdateRecord(5, CodeRecord(code), CodeRecord(code + "X"));
    index->Flush();
    const std::string& after = files.Bytes("/t/ITEMS.MDX");
    ASSERT_EQ(before.size(), after.size());
    std::size_t changedBlocks = 0;
    // Blocks are compared two pages at a time from page 4, the first tag page, so a block with any
    // changed byte counts once.
    for (std::size_t page = 4; page < after.size() / 512; page += 2)
        changedBlocks += before.compare(page * 512, 1024, after, page * 512, 1024) != 0;
    EXPECT_LE(changedBlocks, 3u);  // the tag header and the leaf (or two, after a separator change)
}

}  // namespace
}  // namespace korvel::dbase
