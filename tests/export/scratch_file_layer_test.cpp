#include "export/scratch_file_layer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <random>

#include "common/error.h"
#include "dbase/memory_file_layer.h"

namespace korvel {
namespace {

// Sizes and offsets of about a run's or a spill's size, so that writes cross the disk file's end.
constexpr std::size_t kPiece = std::size_t{64} << 10;

std::string Pattern(std::size_t size, unsigned seed)
{
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>('a' + (i * 7 + seed) % 26);
    return bytes;
}

std::string ReadAll(dbase::File& file)
{
    std::string bytes(file.Size(), '\0');
    bytes.resize(file.ReadAt(0, bytes.data(), bytes.size()));
    return bytes;
}

// Writes and truncations at and across piece boundaries, against a plain
// string that does the same: reads of any range give the same bytes, and the
// disk's file never changes.
TEST(ScratchFileLayer, ReadsWhatWasWrittenOverTheDiskFileAndLeavesItAlone)
{
    const std::string disk = Pattern(3 * kPiece + 100, 1);
    std::mt19937 random(7);
    for (int round = 0; round < 20; ++round) {
        dbase::MemoryFileLayer base;
        base.Put("f", disk);
        ScratchFileLayer scratch(base);
        auto file = scratch.Open("f", dbase::OpenMode::ReadWrite);
        auto reader = scratch.Open("f", dbase::OpenMode::ReadOnly);
        std::string model = disk;
        for (int step = 0; step < 40; ++step) {
            const std::uint64_t at = random() % (5 * kPiece);
            if (random() % 6 == 0) {
                file->Truncate(at);
                model.resize(at, '\0');
            } else {
                // Now and then an empty write, which leaves the size alone as on disk.
                const std::string data = Pattern(random() % 8 == 0 ? 0 : random() % (2 * kPiece) + 1,
                                                 static_cast<unsigned>(step));
                file->WriteAt(at, data.data(), data.size());
                if (!data.empty() && model.size() < at + data.size())
                    model.resize(at + data.size(), '\0');
                if (!data.empty())
                    model.replace(at, data.size(), data);
            }
            ASSERT_EQ(reader->Size(), model.size());
            const std::uint64_t from = random() % (model.size() + 10);
            std::string part(random() % (3 * kPiece), '\0');
            part.resize(reader->ReadAt(from, part.data(), part.size()));
            ASSERT_EQ(part, from < model.size() ? model.substr(from, part.size()) : "") << "round " << round;
        }
        EXPECT_EQ(ReadAll(*reader), model);
        EXPECT_EQ(base.Bytes("f"), disk);
    }
}

TEST(ScratchFileLayer, BytesCutOffReadAsZerosWhenTheFileGrowsAgain)
{
    dbase::MemoryFileLayer base;
    base.Put("f", Pattern(2 * kPiece, 3));
    ScratchFileLayer scratch(base);
    auto file = scratch.Open("f", dbase::OpenMode::ReadWrite);
    file->WriteAt(10, "x", 1);  // the first piece in memory, the second still on disk
    for (std::uint64_t cut : {std::uint64_t{5}, kPiece + 5}) {
        file->Truncate(cut);
        file->WriteAt(2 * kPiece - 1, "y", 1);
        std::string tail(2 * kPiece - 1 - cut, '\0');
        ASSERT_EQ(file->ReadAt(cut, tail.data(), tail.size()), tail.size());
        EXPECT_EQ(tail, std::string(tail.size(), '\0')) << "cut at " << cut;
    }
}

TEST(ScratchFileLayer, CreatesRenamesAndRemovesInMemoryOnly)
{
    dbase::MemoryFileLayer base;
    base.Put("dir/a", "disk a");
    base.Put("dir/b", "disk b");
    ScratchFileLayer scratch(base);

    auto a = scratch.Open("dir/a", dbase::OpenMode::ReadOnly);
    scratch.Rename("dir/a", "dir/c");
    scratch.Remove("dir/b");
    scratch.Open("dir/d", dbase::OpenMode::CreateTruncate)->WriteAt(0, "new", 3);
    scratch.Open("dir/c", dbase::OpenMode::ReadWrite)->WriteAt(0, "DISK", 4);

    EXPECT_EQ(ReadAll(*a), "DISK a");  // an open handle follows its file through the rename
    scratch.Open("dir/c", dbase::OpenMode::CreateTruncate);
    EXPECT_EQ(a->Size(), 0u);  // and sees it emptied by a new creation, as on disk
    scratch.Open("dir/c", dbase::OpenMode::ReadWrite)->WriteAt(0, "DISK a", 6);
    EXPECT_FALSE(scratch.Exists("dir/a"));
    EXPECT_FALSE(scratch.Exists("dir/b"));
    EXPECT_EQ(ReadAll(*scratch.Open("dir/d", dbase::OpenMode::ReadOnly)), "new");
    std::vector<std::string> names = scratch.ListFolder("dir");
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"c", "d"}));
    EXPECT_EQ(base.Paths(), (std::vector<std::filesystem::path>{"dir/a", "dir/b"}));
    EXPECT_EQ(base.Bytes("dir/a"), "disk a");

    for (const char* gone : {"dir/a", "dir/b", "dir/none"}) {
        try {
            scratch.Open(gone, dbase::OpenMode::ReadWrite);
            ADD_FAILURE() << gone;
        } catch (const Error& e) {
            EXPECT_EQ(std::string(e.what()), std::string("Cannot open file ") + gone);
        }
    }
    try {
        a->WriteAt(0, "z", 1);
        ADD_FAILURE();
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "Cannot write to dir/a: it is open for reading");
    }
}

// A plan that nobody waits for any more ends at its next file access, through
// the handles it already holds too.
TEST(ScratchFileLayer, EveryAccessThrowsOnceStopped)
{
    dbase::MemoryFileLayer base;
    base.Put("f", "bytes");
    std::atomic<bool> stop = false;
    ScratchFileLayer scratch(base, &stop);
    auto file = scratch.Open("f", dbase::OpenMode::ReadWrite);
    char byte = 0;
    ASSERT_EQ(file->ReadAt(0, &byte, 1), 1u);

    stop = true;
    const std::vector<std::pair<const char*, std::function<void()>>> accesses = {
        {"open", [&] { scratch.Open("f", dbase::OpenMode::ReadOnly); }},
        {"read", [&] { file->ReadAt(0, &byte, 1); }},
        {"write", [&] { file->WriteAt(0, "x", 1); }},
        {"truncate", [&] { file->Truncate(0); }},
    };
    for (const auto& [name, access] : accesses) {
        try {
            access();
            ADD_FAILURE() << name;
        } catch (const Error& e) {
            EXPECT_EQ(e.what(), kDryRunStoppedMessage) << name;
        }
    }
    EXPECT_EQ(base.Bytes("f"), "bytes");
}

}  // namespace
}  // namespace korvel
