// The operating system's file layer and the fault-injecting one.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "common/error.h"
#include "dbase/fault_file_layer.h"
#include "dbase/file_layer.h"
#include "dbf_test_support.h"

namespace korvel::dbase {
namespace {

using testing::ReadBytes;
using testing::ScratchFolder;
using testing::WriteBytes;

TEST(RealFiles, ReadWriteSizeTruncateAndErrorsNamingTheFile)
{
    ScratchFolder folder;
    FileLayer& files = RealFileLayer();
    auto file = files.Open(folder / "a.bin", OpenMode::CreateTruncate);
    file->WriteAt(10, "hello", 5);
    EXPECT_EQ(file->Size(), 15u);
    char buffer[32];
    EXPECT_EQ(file->ReadAt(8, buffer, sizeof buffer), 7u);  // short at the end
    EXPECT_EQ(std::string(buffer, 7), std::string("\0\0hello", 7));
    file->Truncate(12);
    file->Sync();
    EXPECT_EQ(ReadBytes(folder / "a.bin"), std::string("\0\0\0\0\0\0\0\0\0\0he", 12));

    try {
        files.Open(folder / "missing.dbf", OpenMode::ReadOnly);
        FAIL();
    } catch (const Error& error) {
        EXPECT_NE(std::string(error.what()).find("missing.dbf"), std::string::npos);
    }
    auto readOnly = files.Open(folder / "a.bin", OpenMode::ReadOnly);
    EXPECT_THROW(readOnly->WriteAt(0, "x", 1), Error);
}

// A full disk says so and what to do, naming the file; a cause without
// advice of its own keeps the system's text.
TEST(RealFiles, ErrorsSayWhatToDoForAFullDisk)
{
    ScratchFolder folder;
    FileLayer& files = RealFileLayer();
    struct Case {
        std::function<void()> action;
        std::string message;
    };
    const Case cases[] = {
        {[&] { files.Open("/dev/full", OpenMode::ReadWrite)->WriteAt(0, "x", 1); },
         "Cannot write to /dev/full: the disk is full; make room on it and try again"},
        {[&] { files.Open(folder / "missing.dbf", OpenMode::ReadOnly); },
         "Cannot open file " + (folder / "missing.dbf").string() + ": No such file or directory"},
    };
    for (const Case& c : cases) {
        try {
            c.action();
            ADD_FAILURE() << "no error for " << c.message;
        } catch (const Error& error) {
            EXPECT_EQ(std::string(error.what()), c.message);
        }
    }
}

TEST(RealFiles, ExclusiveLocksExcludeOtherOpensEvenInOneProcess)
{
    ScratchFolder folder;
    WriteBytes(folder / "t.dbf", "x");
    auto first = RealFileLayer().Open(folder / "t.dbf", OpenMode::ReadWrite);
    auto second = RealFileLayer().Open(folder / "t.dbf", OpenMode::ReadWrite);
    EXPECT_TRUE(first->TryLock(true));
    EXPECT_FALSE(second->TryLock(true));
    EXPECT_FALSE(second->TryLock(false));
    first->Unlock();
    EXPECT_TRUE(second->TryLock(false));
    first.reset();
}

TEST(RealFiles, FolderListingAndLookupIgnoringCase)
{
    ScratchFolder folder;
    WriteBytes(folder / "Korvtbl.Dbf", "");
    WriteBytes(folder / "KORVTBL.MDX", "");
    FileLayer& files = RealFileLayer();
    EXPECT_EQ(FindFileIgnoringCase(files, folder.Path(), "korvtbl.dbf"), folder / "Korvtbl.Dbf");
    EXPECT_EQ(FindFileIgnoringCase(files, folder.Path(), "Korvtbl.Mdx"), folder / "KORVTBL.MDX");
    EXPECT_EQ(FindFileIgnoringCase(files, folder.Path(), "Korvtbl.Dbt"), std::nullopt);
    WriteBytes(folder / "korvtbl.dbf", "");
    EXPECT_EQ(FindFileIgnoringCase(files, folder.Path(), "korvtbl.dbf"), folder / "korvtbl.dbf");  // exact wins

    files.Rename(folder / "korvtbl.dbf", folder / "other.dbf");
    files.Remove(folder / "other.dbf");
    files.SyncFolder(folder.Path());
    EXPECT_FALSE(files.Exists(folder / "other.dbf"));
    EXPECT_EQ(files.ListFolder(folder.Path()).size(), 2u);
}

TEST(FaultFiles, FailAtMakesOneCallFail)
{
    ScratchFolder folder;
    FaultFileLayer faults(RealFileLayer());
    auto file = faults.Open(folder / "f", OpenMode::CreateTruncate);  // call 1
    faults.FailAt(3);
    file->WriteAt(0, "ab", 2);                                        // call 2
    EXPECT_THROW(file->WriteAt(2, "cd", 2), Error);                   // call 3 fails
    file->WriteAt(4, "ef", 2);                                        // call 4 works again
    EXPECT_EQ(faults.Calls(), 4u);
    EXPECT_FALSE(faults.Stopped());
    EXPECT_EQ(ReadBytes(folder / "f"), std::string("ab\0\0ef", 6));
}

TEST(FaultFiles, StopAtRefusesThatCallAndEveryLaterOne)
{
    for (bool tear : {false, true}) {
        ScratchFolder folder;
        FaultFileLayer faults(RealFileLayer());
        auto file = faults.Open(folder / "f", OpenMode::CreateTruncate);
        faults.StopAt(2, tear);
        EXPECT_THROW(file->WriteAt(0, "abcd", 4), ProcessStopped);
        EXPECT_TRUE(faults.Stopped());
        EXPECT_THROW(file->Size(), ProcessStopped);
        EXPECT_THROW(faults.Exists(folder / "f"), ProcessStopped);
        EXPECT_THROW(faults.Open(folder / "g", OpenMode::CreateTruncate), ProcessStopped);
        EXPECT_EQ(ReadBytes(folder / "f"), tear ? "ab" : "");
        EXPECT_FALSE(std::filesystem::exists(folder / "g"));
    }
}

}  // namespace
}  // namespace korvel::dbase
