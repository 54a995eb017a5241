// Damaged index files give a clear error, never a crash or a read past the end.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "common/error.h"
#include "dbase/mdx_index.h"
#include "mdx_test_support.h"

namespace korvel::dbase {
namespace {

using test::Spec;

const std::vector<FieldDescriptor> kFields = {{"CODE", 'C', 25, 0, 1}};
constexpr CalendarDate kDay{2024, 3, 9};

std::string Record(int n)
{
    std::string code = "C" + std::to_string(n * 7919 % 1000);
    code.resize(25, ' ');
    return " " + code;
}

void Put32(std::string& b, std::size_t offset, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        b[offset + i] = static_cast<char>(value >> (8 * i));
}

// An index of 200 keys: a branch root (page 10 after the first split) over several leaves.
std::string TwoLevelFile()
{
    MemoryFileLayer files;
    auto index = MdxIndex::Create(files, "/t/D.MDX", kFields, 0x57, {Spec("CODE", "CODE")}, kDay);
    for (int n = 1; n <= 200; ++n)
        index->InsertRecord(static_cast<std::uint32_t>(n), Record(n));
    index->Flush();
    return files.Bytes("/t/D.MDX");
}

std::string OpenError(const std::string& bytes)
{
    MemoryFileLayer files;
    files.Put("/t/D.MDX", bytes);
    try {
        MdxIndex::Open(files, "/t/D.MDX", kFields, 0x57, true, kDay);
    } catch (const Error& error) {
        return error.what();
    }
    return "";
}

// Every way of using the index: each step either works or throws korvel::Error.
std::string UseError(const std::string& bytes)
{
    MemoryFileLayer files;
    files.Put("/t/D.MDX", bytes);
    try {
        auto index = MdxIndex::Open(files, "/t/D.MDX", kFields, 0x57, true, kDay);
        index->RecordsInOrder("CODE");
        index->FindEqual("CODE", Record(5));
        index->WouldViolateUnique(0, Record(6));
        for (int n = 201; n <= 240; ++n)
            index->InsertRecord(static_cast<std::uint32_t>(n), Record(n));
        index->UpdateRecord(7, Record(7), Record(1234));
        index->Flush();
    } catch (const Error& error) {
        return error.what();
    }
    return "";
}

TEST(MdxDamageTest, DamagedHeadersAreRefusedOnOpen)
{
    const std::string good = TwoLevelFile();
    ASSERT_EQ(OpenError(good), "");
    ASSERT_EQ(UseError(good), "");
    const std::string prefix = "Corrupted index file D.MDX: ";

    EXPECT_EQ(OpenError(""), prefix + "the header is truncated");
    EXPECT_EQ(OpenError(good.substr(0, 2047)), prefix + "the header is truncated");

    std::string b = good;
    b[20] = 0;  // block size of 0 pages
    EXPECT_EQ(OpenError(b), prefix + "the block size is not possible");
    b = good;
    b[23] = 2;  // the block size in bytes disagrees
    EXPECT_EQ(OpenError(b), prefix + "the block size is not possible");
    b = good;
    b[28] = 48;
    EXPECT_EQ(OpenError(b), prefix + "48 tags are more than an index can hold");

    b = good;
    Put32(b, 32, 0x85000000);  // a page count far past the end of the file
    EXPECT_EQ(OpenError(b), prefix + "the header counts 2231369728 pages, but the file has " +
                                std::to_string(good.size() / 512));

    b = good;
    Put32(b, 544, 99999);  // tag header page past the end
    EXPECT_EQ(OpenError(b), prefix + "page 99999 lies past the end of the file");
    b = good;
    Put32(b, 544, 2);  // tag header inside the file header
    EXPECT_EQ(OpenError(b), prefix + "page 2 lies inside the file header");
    b = good.substr(0, 4 * 512 + 300);  // the file cut off inside the tag header
    EXPECT_EQ(OpenError(b), prefix + "the header counts " + std::to_string(good.size() / 512) +
                                " pages, but the file has 5");
    b = good;
    Put32(b, 544, static_cast<std::uint32_t>(good.size() / 512 - 1));  // a tag header running past the end
    EXPECT_EQ(OpenError(b), prefix + "page " + std::to_string(good.size() / 512 - 1) +
                                " lies past the end of the file");

    b = good;
    b[4 * 512 + 12] = 0;  // key length 0
    EXPECT_EQ(OpenError(b), prefix + "tag CODE: key length 0 is not possible");
    b = good;
    b[4 * 512 + 18] = 8;  // items shorter than their keys
    EXPECT_EQ(OpenError(b), prefix + "tag CODE: item length 8 is not possible");
    b = good;
    b[4 * 512 + 14] = 100;  // more keys than fit a block
    EXPECT_EQ(OpenError(b), prefix + "tag CODE: a node cannot hold 100 keys");
}

TEST(MdxDamageTest, DamagedTreePagesGiveAnErrorWhenReached)
{
    const std::string good = TwoLevelFile();
    const std::string prefix = "Corrupted index file D.MDX: ";
    const std::size_t tagHeader = 4 * 512;
    const std::size_t root = 10 * 512;
    ASSERT_EQ(good[tagHeader], 10);  // the root is the branch made by the first split

    std::string b = good;
    Put32(b, tagHeader, 70000);  // root page out of range
    EXPECT_EQ(UseError(b), prefix + "page 70000 lies past the end of the file");
    b = good;
    Put32(b, root + 8, 5000);  // a child pointer out of range
    EXPECT_EQ(UseError(b), prefix + "page 5000 lies past the end of the file");
    b = good;
    Put32(b, root + 8, 10);  // the root as its own child: a loop
    EXPECT_EQ(UseError(b), prefix + "tag CODE: the tree is more than 32 levels deep");
    b = good;
    Put32(b, 6 * 512, 500);  // a leaf claiming 500 keys
    EXPECT_EQ(UseError(b), prefix + "tag CODE: page 6 holds 500 keys, more than the 31 a node can hold");
    b = good;
    Put32(b, 36, 3);  // the free list points into the file header
    EXPECT_EQ(UseError(b), prefix + "the free-node list: page 3 lies inside the file header");
}

// Faults that reads may never meet but writes would build on: each is found by
// StructureFault(), and the first write call refuses, leaving the file as it was.
TEST(MdxDamageTest, WritesRefuseAStructureTheyWouldBuildOn)
{
    const std::string good = TwoLevelFile();
    const std::size_t tagHeader = 4 * 512;
    const std::size_t root = 10 * 512;
    struct Case {
        const char* what;
        std::size_t offset;
        std::uint32_t value;
        std::string fault;
    };
    const Case cases[] = {
        {"the free list points at the root", 36, 10, "the free-node list reaches page 10, which is in use"},
        {"the free list points at a leaf", 36, 6, "the free-node list reaches page 6, which is in use"},
        {"the free list points at the tag header", 36, 4, "the free-node list reaches page 4, which is in use"},
        {"the free list runs past the end", 36, 90000, "the free-node list: page 90000 lies past the end of the file"},
        {"the tag root is its own header", tagHeader, 4, "tag CODE: page 4 is reached twice"},
        {"two branch pointers share a leaf", root + 8 + 32, 6, "tag CODE: page 6 is reached twice"},
        {"a branch pointer to the root", root + 8 + 32, 10, "tag CODE: page 10 is reached twice"},
        {"a branch pointer into the header", root + 8 + 32, 2, "tag CODE: page 2 lies inside the file header"},
    };
    for (const Case& c : cases) {
        std::string b = good;
        Put32(b, c.offset, c.value);
        MemoryFileLayer files;
        files.Put("/t/D.MDX", b);
        auto index = MdxIndex::Open(files, "/t/D.MDX", kFields, 0x57, true, kDay);
        EXPECT_EQ(index->StructureFault().value_or("none"), c.fault) << c.what;
        std::string message;
        try {
            index->UpdateRecord(7, Record(7), Record(1234));
            index->InsertRecord(201, Record(201));
            index->Flush();
        } catch (const Error& error) {
            message = error.what();
        }
        EXPECT_EQ(message, "Corrupted index file D.MDX: " + c.fault) << c.what;
        EXPECT_EQ(files.Bytes("/t/D.MDX"), b) << c.what;
    }
    MemoryFileLayer files;
    files.Put("/t/D.MDX", good);
    EXPECT_EQ(MdxIndex::Open(files, "/t/D.MDX", kFields, 0x57, false, kDay)->StructureFault(), std::nullopt);
}

TEST(MdxDamageTest, RandomlyDamagedFilesNeverCrash)
{
    const std::string good = TwoLevelFile();
    std::mt19937 random(7);
    int refused = 0;
    for (int round = 0; round < 400; ++round) {
        std::string b = good;
        const int changes = std::uniform_int_distribution<int>(1, 8)(random);
        for (int i = 0; i < changes; ++i) {
            // Mostly the places that hold counts and pointers: headers and node starts.
            const std::size_t page = std::uniform_int_distribution<std::size_t>(0, b.size() / 512 - 1)(random);
            const std::size_t within = std::uniform_int_distribution<int>(0, 3)(random) == 0
                                           ? std::uniform_int_distribution<std::size_t>(0, 511)(random)
                                           : std::uniform_int_distribution<std::size_t>(0, 63)(random);
            b[page * 512 + within] = static_cast<char>(std::uniform_int_distribution<int>(0, 255)(random));
        }
        if (std::uniform_int_distribution<int>(0, 9)(random) == 0)
            b.resize(std::uniform_int_distribution<std::size_t>(0, b.size())(random));
        refused += UseError(b).empty() ? 0 : 1;
    }
    EXPECT_GT(refused, 0);
}

}  // namespace
}  // namespace korvel::dbase
